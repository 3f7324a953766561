/*
 * Builds the alarm box once, after which show() and hide() toggle it through the active_ flag, so
 * repeated calls do nothing. The constructor gathers the sounds into a looping playlist owned by
 * the box; when none are found, player_ and playlist_ stay null and every sound step is skipped. A
 * player error reaches on_sound_error, which keeps the current alarm silent until the next show()
 * clears sound_failed_.
 */
#include "widgets/message_box_alarm.h"

#include "common/diag_log.h"

#include <QDir>
#include <QMediaPlayer>
#include <QMediaPlaylist>
#include <QPushButton>
#include <QUrl>

namespace selkora {

const QString MessageBoxAlarm::DEFAULT_TEXT =
    "An error occurred with the connection or no data was received in the past minute.\n";
const QString MessageBoxAlarm::DEFAULT_INFORMATIVE_TEXT =
    "  + Is the instrument powered?\n"
    "  + Is the communication cable (e.g. serial, usb, ethernet) connected?\n"
    "  + Is the instruments configured properly (e.g. automatically send data)?\n";

MessageBoxAlarm::MessageBoxAlarm(QWidget* parent, const std::filesystem::path& sounds_folder)
    : QMessageBox(parent) {
    // Window-modal blocks only the parent window, and show() returns at once, so the caller keeps
    // running.
    setWindowModality(Qt::WindowModal);
    setIcon(QMessageBox::Warning);
    setWindowTitle("Selkora: Data Timeout Alarm");
    setText(DEFAULT_TEXT);
    setInformativeText(DEFAULT_INFORMATIVE_TEXT);
    // Esc acts as the Ignore button, which buttonClicked routes to ignore().
    setEscapeButton(addButton("Ignore", QMessageBox::RejectRole));
    connect(this, &QMessageBox::buttonClicked, this, &MessageBoxAlarm::ignore);

    const QDir folder(QString::fromStdString(std::filesystem::absolute(sounds_folder).string()));
    // Name order fixes the playback order, e.g. alarm1.wav plays before alarm2.wav.
    const QStringList sounds = folder.entryList({"alarm*.wav"}, QDir::Files, QDir::Name);
    if (sounds.isEmpty()) {
        diag::get("GUI")->warn("No alarm sounds available: disabled alarm");
        return;
    }
    playlist_ = new QMediaPlaylist(this);
    for (const QString& sound : sounds)
        playlist_->addMedia(QUrl::fromLocalFile(folder.absoluteFilePath(sound)));
    playlist_->setPlaybackMode(QMediaPlaylist::Loop);
    player_ = new QMediaPlayer(this);
    player_->setPlaylist(playlist_);
    connect(player_, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this,
            &MessageBoxAlarm::on_sound_error);
}

void MessageBoxAlarm::on_sound_error() {
    if (sound_failed_ || !active_)
        return;
    // Without an audio output the looping playlist would fail again about once a second for
    // as long as the box is up: say why once and let the box go on silently.
    sound_failed_ = true;
    sound_playing_ = false;
    diag::get("GUI")->warn("Alarm sound failed: {}", player_->errorString().toStdString());
    player_->stop();
    // Without its playlist the player cannot move on to the next sound and fail again.
    player_->setPlaylist(nullptr);
}

void MessageBoxAlarm::show(const QString& text, const QString& informative_text, bool sound) {
    if (active_)
        return;
    setText(text);
    setInformativeText(informative_text);
    QMessageBox::show();
    active_ = true;
    sound_failed_ = false;
    // Setting the playlist again undoes the detach that on_sound_error made when an earlier alarm
    // failed.
    if (sound && player_) {
        sound_playing_ = true;
        player_->setPlaylist(playlist_);
        // Index 0 restarts from the first sound rather than where the previous alarm stopped.
        playlist_->setCurrentIndex(0);
        player_->play();
    }
}

void MessageBoxAlarm::hide() {
    if (!active_)
        return;
    if (player_)
        player_->stop();
    sound_playing_ = false;
    QMessageBox::hide();
    active_ = false;
}

void MessageBoxAlarm::ignore() {
    diag::get("GUI")->info("Ignored alarm");
    hide();
}

} // namespace selkora
