#pragma once

// The application context handed to the window: the embedded interface and the default window
// icon.

#include <string>
#include <string_view>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "json/result.hpp"
#include "main/window_config.hpp"
#include "shell/embedded_assets.hpp"

namespace korva::shell {

inline constexpr std::string_view kIconLoadWarning =
    "failed to load the default window icon from the application icon resource: {}";

// The window icon in every embedded size; empty when the icons could not be decoded.
class IconList {
public:
    IconList() = default;
    IconList(IconList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
    IconList& operator=(IconList&& other) noexcept {
        std::swap(list_, other.list_);
        return *this;
    }
    ~IconList() { g_list_free_full(list_, g_object_unref); }

    void add(GdkPixbuf* icon) { list_ = g_list_append(list_, icon); }
    GList* list() const { return list_; }
    bool empty() const { return list_ == nullptr; }

private:
    GList* list_ = nullptr;
};

struct AppContext {
    const AssetTable* assets = nullptr;
    IconList default_window_icon;
};

// Builds the context once per windowed run. An icon that cannot be decoded leaves the context
// without a default window icon and is reported as a warning; nothing else can fail.
AppContext build_app_context();

// Decodes the PNG icons of a table; the error names the first that fails.
Result<IconList> decode_icons(const AssetTable& icons);

}  // namespace korva::shell
