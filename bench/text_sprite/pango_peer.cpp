/*
 * Draws a UTF-8 text with Pango into a cairo image surface that is then discarded, and names the
 * face a family resolves to. Both functions build their own font map, context and description,
 * release them and finally reset cairo's static data, so that a later call starts without cached
 * glyphs.
 */
#include "pango_peer.h"

#include <pango/pangocairo.h>

namespace {

PangoFontDescription* Description(const char* family, int pixelSize)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family);
    // Absolute sizes are in device units times PANGO_SCALE, so 24 means 24 pixels whatever the
    // font map's resolution.
    pango_font_description_set_absolute_size(description, pixelSize * PANGO_SCALE);
    return description;
}

}  // namespace

bool PangoRenderPage(const std::string& utf8, const char* family, int pixelSize, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    pango_cairo_update_context(cairo, context);
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* description = Description(family, pixelSize);
    pango_layout_set_font_description(layout, description);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    cairo_set_source_rgb(cairo, 1, 1, 1);
    pango_cairo_show_layout(cairo, layout);
    cairo_surface_flush(surface);
    // A cairo context keeps its first error, so one check after drawing covers the earlier calls
    // on it. It has to be read before cairo_destroy.
    const bool ok = cairo_status(cairo) == CAIRO_STATUS_SUCCESS;
    pango_font_description_free(description);
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
    // Cairo objects must be gone before the static data is reset below.
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    // Cairo keeps rendered glyphs of recent fonts process-wide; ours starts with an empty cache too.
    cairo_debug_reset_static_data();
    return ok;
}

std::string PangoFaceOf(const char* family, int pixelSize)
{
    // A map of its own: the default one would keep fontconfig's caches past the end of the program.
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* description = Description(family, pixelSize);
    std::string name = "?";
    // Without a matching font the name stays "?"; a loaded font is a reference this function has
    // to drop.
    if (PangoFont* font = pango_font_map_load_font(map, context, description)) {
        PangoFontDescription* loaded = pango_font_describe(font);
        if (char* text = pango_font_description_to_string(loaded)) {
            name = text;
            g_free(text);
        }
        pango_font_description_free(loaded);
        g_object_unref(font);
    }
    pango_font_description_free(description);
    g_object_unref(context);
    g_object_unref(map);
    cairo_debug_reset_static_data();
    return name;
}
