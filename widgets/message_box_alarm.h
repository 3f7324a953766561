#pragma once
// The data time-out alarm: a window-modal warning box with an Ignore button and a looping sound
// made of every "alarm*.wav" of the resources folder, in name order. A sound that cannot play
// (no audio output) is logged once per alarm with its reason; the box shows all the same.
#include <QMessageBox>
#include <QString>

#include <filesystem>

class QMediaPlayer;
class QMediaPlaylist;

namespace selkora {

class MessageBoxAlarm : public QMessageBox {
    Q_OBJECT
public:
    static const QString DEFAULT_TEXT;
    static const QString DEFAULT_INFORMATIVE_TEXT;

    MessageBoxAlarm(QWidget* parent, const std::filesystem::path& sounds_folder);

    // Shows the box without blocking; with sound the playlist restarts at its first file and
    // loops. Does nothing while the box is already active, so a later alarm never replaces
    // the text on screen.
    void show(const QString& text = DEFAULT_TEXT,
              const QString& informative_text = DEFAULT_INFORMATIVE_TEXT, bool sound = true);
    void hide();
    void ignore();

    bool active() const { return active_; }
    bool has_sound() const { return playlist_ != nullptr; }
    // Whether the sound was asked to play (the media back end may still be silent).
    bool sound_playing() const { return sound_playing_; }
    // Whether the sound of the alarm on screen failed.
    bool sound_failed() const { return sound_failed_; }
    const QMediaPlaylist* playlist() const { return playlist_; }

private:
    void on_sound_error();

    QMediaPlayer* player_ = nullptr;
    QMediaPlaylist* playlist_ = nullptr;
    bool active_ = false;
    bool sound_playing_ = false;
    bool sound_failed_ = false;
};

} // namespace selkora
