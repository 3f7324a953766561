#pragma once
// One batch of downloads from the instrument: files are fetched one after the other with
// "dump * PATH"; a folder is first listed ("list PATH") and replaced by its contents, depth
// first. The batch sends the next command only when the driver has reported on the previous one
// (cmd_dump, cmd_list or a failed cmd_status). Shared by the download dialog and the headless
// console; the caller turns the batch's text into its view.
#include "instruments/corvex/map_file_system.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selkora {

class DownloadBatch {
public:
    static constexpr int DONE = -1;
    static constexpr int FAILED = -2;

    // Sends a command without the timing check; false when the driver refused it.
    using Send = std::function<bool(const std::string&)>;
    // Receives each piece of text as the batch writes it.
    using Print = std::function<void(const std::string&)>;

    DownloadBatch(const MapFileSystem& map, std::vector<RemoteFile> items, Send send, Print print);

    // Completes the current line with `status` (DONE, FAILED, or the bytes received), then sends
    // the command of the next item or, with none left, closes the batch.
    void next(std::optional<int> status = std::nullopt);
    // After the listing of the folder being expanded: its contents follow it in the batch.
    void expand_folder();
    // A console reply judged; a failed listing of the folder being expanded fails that folder.
    void command_status(const std::string& command, bool ok);

    bool waiting_for_dump() const { return waiting_ == Waiting::dump; }
    bool waiting_for_list() const { return waiting_ == Waiting::list; }
    bool finished() const { return finished_; }
    // Items that ended in " Error".
    int failures() const { return failures_; }
    const std::vector<RemoteFile>& items() const { return items_; }

private:
    enum class Waiting { nothing, list, dump };
    void print(const std::string& text) const;

    const MapFileSystem& map_;
    std::vector<RemoteFile> items_;
    std::size_t index_ = 0;
    Send send_;
    Print print_;
    Waiting waiting_ = Waiting::nothing;
    std::string command_;
    std::int64_t requested_size_ = -1;
    int fetched_ = 0;
    int failures_ = 0;
    bool finished_ = false;
};

} // namespace selkora
