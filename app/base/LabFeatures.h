#pragma once

// Fixed development switches. Only isVitrual is read: it is the default of the "preludePassed"
// setting, so a fresh settings domain starts with the onboarding.

namespace lumbra {

class LabFeatures {
public:
    static const LabFeatures& shared();

    bool isOn = false;
    bool isOff = true;
    bool isVitrual = false;
    bool logging = false;
};

}  // namespace lumbra
