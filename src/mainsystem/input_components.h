// The input engine and the text input as the component list sees them.
#pragma once

namespace ozrel {

// The "OzrelInputEngine" object.
bool CreateInputEngine();
void ReleaseInputEngine();

}  // namespace ozrel

namespace inputstring {

bool CreateInputString();
void ReleaseInputString();

}  // namespace inputstring
