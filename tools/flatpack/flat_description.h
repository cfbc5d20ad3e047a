// The text description flatpack writes a flat from: definition text (the EX
// text form) naming the header, the pictures, sounds, stop motions, emitters,
// atlases and timelines. Files it names are read relative to a folder.
//
//   version = 15            format version 0 to 15
//   header = 64             32 or 64 bytes
//   scramble = 1            an "ELNA" chunk right after the header
//   fps = 30
//   view = [640, 480]       view size in pixels
//   cameraDistance = 10.0
//   viewMetres = 6.4
//   partsSize = [640, 480]
//   Pictures                one entry per picture: file, mipmap
//   * logo
//   ** file = "logo.png"
//   Sounds                  one entry per sound: file
//   StopMotions             picture, framesPerPicture, loopMode
//   Emitters                every emitter field by its member name; object
//                           and controlPicture are names
//   Atlases                 file, then name = [x, y, width, height] per rectangle
//   MainTimeLine            one entry per layer, in order
//   * layer
//   ** type = 3             3 draw, 4 sound, 5 script
//   ** object = "logo"
//   ** start = 0
//   ** frames = 30
//   ** x = [0, 100]         draw keys run linearly from the first value to the
//   ** y, scaleX, scaleY, angleZ, alpha likewise; blend, originType, originX, originY
//   ** at = [0, 12]         sound keys at these frames
//   ** jumpAt, jumpTo, stopAt, labelAt, label: one script key each
//   TimeLines               nested timelines: one entry per timeline, its layers below
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace flatpack {

// The flat's bytes from description text; false with a message on a missing
// file, a bad entry or text that does not parse.
bool WriteFlatFromDescription(const std::string& text, const std::string& folder, std::vector<uint8_t>& flat,
                              std::string& error);

}  // namespace flatpack
