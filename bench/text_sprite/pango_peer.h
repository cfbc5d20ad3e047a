// The peer of the text part benchmark: Pango with cairo laying out a UTF-8 text in a face at a pixel
// size and rendering it into a 32-bit ARGB surface of its own.
#pragma once

#include <string>

// Lays the text out and renders it once; a fresh font map each time, so no glyph is kept from a
// run before. False when cairo or Pango fail.
bool PangoRenderPage(const std::string& utf8, const char* family, int pixelSize, int width, int height);

// The face Pango resolves the family to, for the report.
std::string PangoFaceOf(const char* family, int pixelSize);
