#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Latin-1 bytes to UTF-8, for showing names.
std::string Latin1ToUtf8(const std::string& latin1);
// How EscapeControls shows a control character.
enum class TEscapeStyle {
    Text, // \xNN, as ls and git quote them; a byte that is not part of a UTF-8 character is shown so too
    // \u00NN, for a JSON document already serialised: its bytes are UTF-8 and the encoder has escaped the
    // C0 controls in its strings (those left are the document's own line breaks); its short forms
    // (\n, \t, \r, \b, \f) become \u00NN too, and DEL and C1 are escaped.
    Json,
};
// The one function every path and name the tool prints goes through, text and JSON alike: the C0 controls
// (below 0x20), DEL (0x7F) and the C1 controls (U+0080..U+009F, which a terminal may take for ESC
// sequences: U+009B is CSI) are shown escaped, and so are the controls of bidirectional text (U+202A..
// U+202E, U+2066..U+2069, U+200E, U+200F, U+061C: a name holding them would show in another order than
// it has), as \u202E; everything else is kept. In a JSON document they only
// occur inside strings, where the escape stands for the same character.
std::string EscapeControls(std::string_view utf8, TEscapeStyle style = TEscapeStyle::Text);
// The text with A..Z as a..z and every other byte as it is, whatever the locale: for names typed in any case.
std::string AsciiLower(std::string_view text);
// The characters of a UTF-8 text (continuation bytes not counted).
std::size_t Utf8Chars(const std::string& utf8);

// The name meant by a slip of the keyboard: the only one of `names` that starts with what was typed, else
// the nearest within a third of its length (in edits: insert, delete, replace, swap of neighbours); empty
// when nothing is near.
std::string NearestName(const std::string& typed, const std::vector<std::string>& names);

} // namespace qx
