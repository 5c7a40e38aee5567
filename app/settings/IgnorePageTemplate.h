#pragma once

// The common frame of the four list pages: a hint (callout, secondary, at most two lines), a gap of
// 15, the list in a rounded (radius 10) bordered area that takes the height left, a gap of 10, and
// the page's button row with 4 points below it. It owns no state and handles no input; the page
// supplies the texts and both views.
//
// abbreviateHomePath(): the display form of a path: the real home folder itself becomes "~", a path
// inside it "~/…"; a sibling that merely starts like it ("/home/user2") and everything else come
// back unchanged. Exact, case-sensitive.

#include <QWidget>

#include <string>
#include <string_view>

namespace lumbra {

std::string abbreviateHomePath(std::string_view path);
// The same against a given home (tests).
std::string abbreviateHomePath(std::string_view path, std::string_view home);

class IgnorePageTemplate : public QWidget {
public:
    // `headerHint` is shown verbatim (already looked up); the template takes the two views.
    IgnorePageTemplate(const QString& headerHint, QWidget* list, QWidget* buttons, QWidget* parent = nullptr);
};

}  // namespace lumbra
