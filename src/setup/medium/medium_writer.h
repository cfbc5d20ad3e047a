// Writes the sample install medium's own files: its settings, its list of
// files with sizes and CRCs, its large data file and Foyer's picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A 24-bit picture file of the given size, rows bottom-up, padded to 4 bytes.
std::vector<std::uint8_t> EncodeFoyerPicture(int width, int height);
// Fills "InstallSet" (engine path): "Installer.ini", "InstallData\Data\Large.dat",
// "Foyer.bmp" and "InstallFiles.ini" listing the given files below "InstallData"
// and the large one. False, after saying why, when a file cannot be written.
bool WriteSampleMedium(const std::string& installSet, const std::vector<std::string>& dataFiles);
