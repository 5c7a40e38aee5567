#pragma once

// The kind filter of the recent list. Raw values are the localisation keys of the labels; the
// order of the cases is the order of the filter bar.

#include <array>
#include <optional>
#include <string_view>

namespace lumbra {

enum class FileFilterMode { allRecents, images, documents, video, audio, folders, archives };

inline constexpr std::array<FileFilterMode, 7> allFileFilterModes = {
    FileFilterMode::allRecents, FileFilterMode::images,  FileFilterMode::documents, FileFilterMode::video,
    FileFilterMode::audio,      FileFilterMode::folders, FileFilterMode::archives};

constexpr std::string_view rawValue(FileFilterMode mode) {
    switch (mode) {
    case FileFilterMode::allRecents: return "main_window_filter_all";
    case FileFilterMode::images: return "main_window_filter_imgs";
    case FileFilterMode::documents: return "main_window_filter_docs";
    case FileFilterMode::video: return "main_window_filter_video";
    case FileFilterMode::audio: return "main_window_filter_audio";
    case FileFilterMode::folders: return "main_window_filter_folders";
    case FileFilterMode::archives: return "main_window_filter_archives";
    }
    return {};
}

constexpr std::optional<FileFilterMode> fileFilterModeFromRawValue(std::string_view raw) {
    for (auto mode : allFileFilterModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

}  // namespace lumbra
