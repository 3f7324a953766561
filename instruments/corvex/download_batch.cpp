/*
 * Walks items_ with index_, one command in flight at a time: next closes the previous line and
 * sends "list" for a folder or "dump" for a file. The owner answers with expand_folder or
 * command_status for a listing, and with next after a dump.
 */
#include "instruments/corvex/download_batch.h"

namespace selkora {

DownloadBatch::DownloadBatch(const MapFileSystem& map, std::vector<RemoteFile> items, Send send,
                             Print print)
    : map_(map), items_(std::move(items)), send_(std::move(send)), print_(std::move(print)) {}

void DownloadBatch::print(const std::string& text) const {
    if (print_)
        print_(text);
}

void DownloadBatch::next(std::optional<int> status) {
    if (finished_)
        return;
    waiting_ = Waiting::nothing;
    if (status) {
        if (*status == DONE) {
            print(" Done\n");
        } else if (*status == FAILED) {
            ++failures_;
            print(" Error\n");
        } else {
            print(" " + std::to_string(*status) + "/" + std::to_string(requested_size_) + " B\n");
        }
    }
    // fetched_ counts dumps sent, not dumps that succeeded.
    if (index_ >= items_.size()) {
        print(fetched_ > 0 ? "All files downloaded.\n" : "Nothing to download.\n");
        finished_ = true;
        return;
    }
    const RemoteFile& item = items_[index_];
    const std::string path = MapFileSystem::join(item.path);
    // index_ stays on the folder until its listing comes, because expand_folder reads the folder's
    // path there.
    if (item.is_dir) {
        print("Expanding folder " + path + " ... ");
        command_ = "list " + path;
        waiting_ = Waiting::list;
        if (!send_(command_)) {
            ++index_; // the folder is skipped: its contents stay unknown
            next(FAILED);
        }
        return;
    }
    command_ = "dump * " + path;
    requested_size_ = item.size;
    ++fetched_;
    ++index_;
    waiting_ = Waiting::dump;
    const bool sent = send_(command_);
    // The line is left open after the send; the next call completes it with the status.
    print("Downloading " + path + " ... ");
    if (!sent)
        next(FAILED);
}

void DownloadBatch::expand_folder() {
    if (waiting_ != Waiting::list)
        return;
    std::vector<RemoteFile> contents;
    try {
        contents = map_.list(MapFileSystem::join(items_[index_].path));
    } catch (const std::exception&) {
        // The listing named another folder than the one asked for: nothing to insert.
    }
    // Contents go right after the folder, depth first: [A, f] with A holding a1, a2 becomes [A,
    // a1, a2, f], continuing at a1.
    ++index_;
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index_), contents.begin(),
                  contents.end());
    next(DONE);
}

void DownloadBatch::command_status(const std::string& command, bool ok) {
    // Only a failed reply to the listing awaited counts; it skips the folder.
    if (ok || waiting_ != Waiting::list || command != command_)
        return;
    ++index_;
    next(FAILED);
}

} // namespace selkora
