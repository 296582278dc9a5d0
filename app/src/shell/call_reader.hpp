#pragma once

// The window's page calls, read off the main loop: a call's text can run to tens of megabytes,
// and the window must keep drawing and answering while it is read. Each text is read on the
// bridge's blocking pool; what was read comes back on the main context in the order the calls
// came, so the page's calls still reach the commands one after another as it sent them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "json/result.hpp"
#include "main/command_bridge.hpp"
#include "shell/page_bridge.hpp"

namespace korva::shell {

class PageCallReader {
public:
    // The call as read, or why it could not be read.
    using Take = std::function<void(Result<PageCall>)>;
    // Gives a call's text, or why there is none; run on the pool.
    using Source = std::function<Result<std::string>()>;

    // Nothing is taken once `alive` has turned false.
    PageCallReader(main::CommandBridge& bridge, std::shared_ptr<bool> alive);

    // Reads `text` on the pool. `take` runs on the main context after the takes of every call
    // read before it. Called on the main context.
    void read(std::string text, Take take);

    // As read, with the text that `source` gives on the pool (a posted body read there).
    void read_from(Source source, Take take);

    // Calls handed to read whose take has not run yet.
    std::size_t reading() const;

private:
    struct Queue;
    main::CommandBridge& bridge_;
    std::shared_ptr<bool> alive_;
    std::shared_ptr<Queue> queue_;
};

// The whole of a posted call's body, read in large pieces: the stream's own asynchronous reads
// take a turn of the main loop per 8 KB, which for a file of tens of megabytes is seconds. More
// than `limit` bytes is refused. Blocks: run it on the pool.
Result<std::string> read_posted_body(GInputStream* body, std::size_t limit);

}  // namespace korva::shell
