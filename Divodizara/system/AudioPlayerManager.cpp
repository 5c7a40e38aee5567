/*
 * Keeps a list of players, one for each sound started, so that sounds can overlap. The file name
 * form of playSound finds the resource and passes its URL to the other form, which drops finished
 * players, makes a new one, stores it and starts it. Nothing removes a player at the moment its
 * sound ends, so the list may hold silent ones until the next such call or stopPlayingAll.
 */
#include "Divodizara/system/AudioPlayerManager.h"

#include "platform/core/Bundle.h"
#include "platform/ui/AudioPlayer.h"

#include <QApplication>

#include <algorithm>
#include <iostream>

namespace divodizara {

AudioPlayerManager::AudioPlayerManager() = default;
// Defined here because the header only declares AudioPlayer, and destroying the unique_ptr
// elements needs the complete type.
AudioPlayerManager::~AudioPlayerManager() = default;

void AudioPlayerManager::removeFinishedPlayers() {
    std::erase_if(players_, [](const auto& player) { return !player->isPlaying(); });
}

bool AudioPlayerManager::isPlaying() const {
    // Asks every player, since a list that is not empty may hold finished ones only.
    return std::any_of(players_.begin(), players_.end(), [](const auto& player) { return player->isPlaying(); });
}

void AudioPlayerManager::playSound(const std::string& fileName, const std::string& ext, float volume,
                                   bool repeatForever) {
    auto url = platform::Bundle::main().url(fileName, ext);
    if (!url) return;
    playSound(*url, volume, repeatForever);
}

void AudioPlayerManager::playSound(const platform::URL& url, float volume, bool repeatForever) {
    removeFinishedPlayers();
    auto made = platform::AudioPlayer::make(url);
    if (made.isFailure()) {
        // Nothing can play in this process (the reason is logged once): the desktop bell stands in.
        if (made.error().is(platform::ErrorDomain::cocoa, platform::CocoaError::featureUnsupported)) {
            // beep needs a QApplication; under a plain QCoreApplication, or with no application
            // object, the cast gives null and the call stays silent.
            if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
            return;
        }
        std::cout << made.error().localizedDescription() << std::endl;
        return;
    }
    players_.push_back(std::move(made.value()));
    // The reference is to the player itself, not to the list's slot, so it does not depend on
    // where the vector keeps its pointers.
    auto& player = *players_.back();
    player.setVolume(volume);
    player.prepareToPlay();
    player.play();
    player.setNumberOfLoops(repeatForever ? -1 : 0);
}

void AudioPlayerManager::stopPlayingAll() {
    for (auto& player : players_) player->stop();
    players_.clear();
}

}  // namespace divodizara
