#pragma once

#include "editor/Choice.h"
#include "editor/EditorState.h"

#include <optional>
#include <string>

namespace qx {

// The font index a --keep names: an index 1..16, else the one font whose name matches without regard to
// case. Throws std::invalid_argument listing the candidates when no font or several match.
int ResolveKeepFont(const TQxImage& image, const std::string& font, const std::string& option = "--keep");

} // namespace qx
