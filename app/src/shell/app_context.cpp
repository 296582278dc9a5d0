/*
 * Turns the embedded PNG icons into a list of pixbufs and pairs it with the interface's asset
 * table. A failed icon ends the decoding with an error, which `build_app_context` logs before
 * going on with an empty list.
 */
#include "shell/app_context.hpp"

#include <fmt/format.h>

#include "json/result.hpp"

namespace korva::shell {

Result<IconList> decode_icons(const AssetTable& icons) {
    IconList list;
    for (const AssetEntry& entry : icons.entries) {
        auto png = asset_bytes(icons, entry);
        if (!png) return std::unexpected(png.error());
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        GError* error = nullptr;
        const bool decoded =
            loader != nullptr &&
            gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), &error) &&
            gdk_pixbuf_loader_close(loader, &error);
        if (!decoded) {
            // Without a loader there is no GError to quote, since none was asked for when it was
            // made.
            std::string reason = error ? fmt::format("{}: {}", entry.key, error->message)
                                       : fmt::format("{}: no PNG decoder", entry.key);
            if (error) g_error_free(error);
            if (loader) g_object_unref(loader);
            return std::unexpected(std::move(reason));
        }
        // The loader owns its pixbuf, so the list needs a reference of its own to keep it past the
        // unref below.
        list.add(GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader))));
        g_object_unref(loader);
    }
    if (list.empty()) return std::unexpected(std::string("no icon is embedded"));
    return list;
}

AppContext build_app_context() {
    AppContext context{.assets = &ui_assets(), .default_window_icon = {}};
    if (auto icons = decode_icons(window_icon_assets())) {
        context.default_window_icon = std::move(*icons);
    } else {
        g_warning("%s", fmt::format(fmt::runtime(kIconLoadWarning), icons.error()).c_str());
    }
    return context;
}

}  // namespace korva::shell
