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

#include "json/result.hpp"
#include "main/command_bridge.hpp"
#include "shell/page_bridge.hpp"

namespace korva::shell {

class PageCallReader {
public:
    // The call as read, or why it could not be read.
    using Take = std::function<void(Result<PageCall>)>;

    // Nothing is taken once `alive` has turned false.
    PageCallReader(main::CommandBridge& bridge, std::shared_ptr<bool> alive);

    // Reads `text` on the pool. `take` runs on the main context after the takes of every call
    // read before it. Called on the main context.
    void read(std::string text, Take take);

    // Calls handed to read whose take has not run yet.
    std::size_t reading() const;

private:
    struct Queue;
    main::CommandBridge& bridge_;
    std::shared_ptr<bool> alive_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace korva::shell
