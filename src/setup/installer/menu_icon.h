// The engine's own picture for the program menu's entries and folders, for a
// game that brings none: a PNG drawn here, so that no file has to travel with
// the Installer.
#pragma once

#include <string>

// A 48 x 48 PNG (RGBA): a blue rounded square with a white "V".
std::string MakeMenuIconPng();
