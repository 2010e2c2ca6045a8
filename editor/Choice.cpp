/*
 * Works out which character codes each font keeps, from keep lists and text files down to a set of
 * codes. One option's text goes through ParseKeepArg, KeepSpecItems and ParseKeepSpec to become a
 * TKeepSpec, and faults on the way are thrown as exceptions. ApplyChoiceSources lays the job
 * file's layer and then the command line's over a choice, taking the codes of the texts already
 * decoded; TextSourcesOf lists the texts those layers name, so it is called first. KeptCodes turns
 * the finished choice of one font into its codes, and KeepSpecText writes a choice back as a list.
 */
#include "Choice.h"

#include "CodeText.h"
#include "formats/FileSystem.h"
#include "formats/Text.h"

#include <algorithm>

namespace qx {

namespace {

// The match is exact, case included, so ParseKeepSpec lowers the word and strips its sign first.
// Null means no single group has that name, which is also the answer for "all" and "none".
const TCharGroup* GroupNamed(std::string_view name)
{
    for (const TCharGroup& g : CharGroups)
        if (name == g.Name)
            return &g;
    return nullptr;
}

// Every word a group item may be: the groups' names, all and none.
std::vector<std::string> GroupWords()
{
    std::vector<std::string> words;
    words.reserve(CharGroups.size() + 2);
    for (const TCharGroup& g : CharGroups)
        words.emplace_back(g.Name);
    words.emplace_back("all");
    words.emplace_back("none");
    return words;
}

// "digits, upper, lower, special, all and none"
std::string GroupWordList()
{
    const std::vector<std::string> words = GroupWords();
    std::string list;
    for (std::size_t k = 0; k < words.size(); ++k)
        list += (k == 0 ? "" : k + 1 == words.size() ? " and " : ", ") + words[k];
    return list;
}

// Control characters are escaped because the text comes from the user and ends up in a message.
std::string Quoted(std::string_view text) { return "\"" + EscapeControls(text) + "\""; }

// What an item may be, for a message about one that is none.
std::string ItemKinds()
{
    return "a group (" + GroupWordList() + ") or codes (as in +0x3A, -128-255, +':' or -'A'-'Z')";
}

// One leading sign is skipped before the look at the rest: "-'A'-'Z'" is judged by "'A'-'Z'". This
// only sorts the item; ReadCodeItem finds out whether the codes are valid.
bool IsCodeItem(std::string_view item)
{
    const std::size_t first = !item.empty() && (item[0] == '+' || item[0] == '-') ? 1 : 0;
    return LooksLikeCodes(item.substr(first));
}

bool IsTextItem(std::string_view item) { return !item.empty() && item[0] == '@'; }

// `item` is the position in the list, from 0, carried in the exception beside the message.
[[noreturn]] void FailItem(std::size_t item, const std::string& message) { throw TKeepSpecError(message, item); }

bool Signed(std::string_view item) { return !item.empty() && (item[0] == '+' || item[0] == '-'); }

// Whether the group items of a list are signed (each with a + or a -): then the font starts from its
// defaults. The first group item decides; with none, the list starts from the defaults.
bool SignedGroups(const std::vector<std::string>& items)
{
    // Codes and texts are passed over, as a sign on a code says nothing about groups:
    // "+0x3A,digits" lists its groups. Empty items are passed over too, and ParseKeepSpec refuses
    // them later.
    for (const std::string& item : items)
        if (!item.empty() && !IsCodeItem(item) && !IsTextItem(item))
            return Signed(item);
    return true;
}

TFontOptions Union(TFontOptions a, const TFontOptions& b)
{
    for (const TCharGroup& g : CharGroups)
        if (Keeps(b, g))
            SetKeeps(a, g, true);
    return a;
}

// Groups that `b` does not keep stay as they are in `a`.
TFontOptions Without(TFontOptions a, const TFontOptions& b)
{
    for (const TCharGroup& g : CharGroups)
        if (Keeps(b, g))
            SetKeeps(a, g, false);
    return a;
}

} // namespace

// Fonts are numbered from 1, so slot 0 keeps its initial value and SetGroups does not read it.
TPerFont<TFontOptions> GroupsOf(const TJobChoice& choice)
{
    TPerFont<TFontOptions> groups{};
    for (std::size_t i = 1; i < groups.size(); ++i)
        groups[i] = choice[i].Groups;
    return groups;
}

// Only the groups change; codes, texts and the codes taken from texts stay as they were.
void SetGroups(TJobChoice& choice, const TPerFont<TFontOptions>& groups)
{
    for (std::size_t i = 1; i < groups.size(); ++i)
        choice[i].Groups = groups[i];
}

// The start depends on the font: one that is neither big nor from a text has every code but the
// control ones, whatever its groups say; a big one has the Always class plus its groups; one from
// a text has its groups alone, so an Always code must come from the text, a group or Add.
TCodeSet KeptCodes(bool big, const TFontChoice& choice)
{
    // Each code's class is looked up once, on the first call, and the sets are shared by later
    // calls.
    static const std::array<TCodeSet, CharClassCount> classCodes = [] {
        std::array<TCodeSet, CharClassCount> sets{};
        for (int c = 0; c < CodeCount; ++c)
            sets[static_cast<std::size_t>(ClassOf(c))].set(static_cast<std::size_t>(c));
        return sets;
    }();
    const auto codesOf = [&](TCharClass c) { return classCodes[static_cast<std::size_t>(c)]; };
    TCodeSet kept;
    if (!choice.FromText && !big)
        kept = ~codesOf(TCharClass::Control);
    else if (!choice.FromText)
        kept = codesOf(TCharClass::Always);
    for (const TCharGroup& g : CharGroups)
        if ((big || choice.FromText) && Keeps(choice.Groups, g))
            kept |= codesOf(g.Class);
    // Added codes and text codes join before the drops are taken away, so Drop wins over both:
    // with ':' in a text and "-':'" in the list, ':' goes. Control codes are masked last, so not
    // even Add brings one in.
    kept |= choice.Codes.Add | choice.TextCodes;
    return kept & ~choice.Codes.Drop & ~codesOf(TCharClass::Control);
}

// A plain list replaces the start; a signed one adjusts it. With a start of digits,
// "+upper,-digits" gives upper alone. ParseKeepSpec keeps Plus and Minus free of common groups, so
// the order of the two steps does not change the result.
TFontOptions TKeepSpec::GroupsFrom(const TFontOptions& start) const
{
    return ListsGroups ? Groups : Without(Union(start, Plus), Minus);
}

// Splits at commas and checks nothing. "+',',digits" gives "+','" and "digits". Empty items are
// kept, so that ParseKeepSpec can refuse them by position; an empty spec gives one empty item.
std::vector<std::string> KeepSpecItems(std::string_view spec)
{
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < spec.size(); ++i) {
        const char c = spec[i];
        // A quoted character is taken whole: ',' and '-' are characters there.
        if (c == '\'' && i + 2 < spec.size() && spec[i + 2] == '\'') {
            // The closing quote must stand exactly two places on; a quote without one is an
            // ordinary character.
            item.append(spec.substr(i, 3));
            i += 2;
            continue;
        }
        if (c == ',') {
            items.push_back(item);
            item.clear();
            continue;
        }
        item += c;
    }
    items.push_back(item);
    return items;
}

namespace {

// A code item (+CODES, -CODES, CODES) into `codes`, the later item winning.
void ReadCodeItem(const std::string& item, std::size_t k, TCodeChoice& codes)
{
    TCodeRange range;
    try {
        // The sign must go before parsing: "-128-255" is the range 128-255, dropped. A code
        // without a sign is added.
        range = ParseCodeRange(std::string_view(item).substr(Signed(item) ? 1 : 0));
    } catch (const std::invalid_argument& e) {
        FailItem(k, "in " + Quoted(item) + ", " + e.what());
    }
    for (int c = range.First; c <= range.Last; ++c)
        codes.Set(c, item[0] == '-' ? TCodeMark::Drop : TCodeMark::Add);
}

// The groups a group word names ("none" none; in a signed item, "none" is no group word), or the fault
// with the group meant for a slip.
TFontOptions GroupsNamed(const std::string& word, const std::string& item, bool relative, std::size_t k)
{
    TFontOptions named = TFontOptions::None();
    if (const TCharGroup* group = GroupNamed(word))
        SetKeeps(named, *group, true);
    else if (word == "all")
        named = TFontOptions::All();
    else if (word != "none" || relative) {
        // The message quotes the item as typed, sign included, and the suggestion gets the same
        // sign back, so that it can be typed as it stands.
        std::string message = "unknown group " + Quoted(item) + "; the groups are " + GroupWordList() +
                              ", beside codes as in +0x3A, -128-255 or +':'";
        if (const std::string nearest = NearestName(word, GroupWords()); !nearest.empty())
            message.append("; did you mean ").append(relative ? item.substr(0, 1) : "").append(nearest) += '?';
        FailItem(k, message);
    }
    return named;
}

} // namespace

// Items are read from left to right, and the first fault throws.
TKeepSpec ParseKeepSpec(const std::vector<std::string>& items)
{
    TKeepSpec spec;
    const bool relative = SignedGroups(items);
    // A list of codes or texts alone counts as relative, so "+0x3A" keeps the font's default
    // groups and adds one code.
    spec.ListsGroups = !relative;
    bool sawNone = false, sawOther = false;
    std::vector<std::string> added, dropped; // the signed group items, by word
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string& item = items[k];
        const auto fail = [k](const std::string& message) { FailItem(k, message); };
        if (item.empty())
            fail("an empty item (a comma too many?); expected " + ItemKinds());
        if (IsTextItem(item)) {
            if (item.size() == 1)
                fail("\"@\" names no file; expected @FILE, the text file whose characters the font keeps");
            spec.AddTexts.push_back(TTextSource{item.substr(1)});
            continue;
        }
        // Codes are taken out before the sign rules for groups, which is why "digits,+0x3A" is not
        // refused as a mix.
        if (IsCodeItem(item)) {
            ReadCodeItem(item, k, spec.Codes);
            continue;
        }
        std::string word = AsciiLower(item);
        bool add = true;
        if (relative) {
            if (!Signed(word))
                fail("give every group a + or a - (as in +lower,-upper), or none of them to list the groups kept");
            add = word[0] == '+';
            word.erase(0, 1);
        } else if (Signed(word)) {
            fail("give every group a + or a - (as in +lower,-upper), or none of them to list the groups kept");
        }
        const TFontOptions named = GroupsNamed(word, item, relative, k);
        if (relative) {
            // In order: "-all,+digits" keeps the digits alone. The same word both ways is a slip.
            const std::vector<std::string>& other = add ? dropped : added;
            // Words are compared, not groups, so "+all,-digits" passes while "+digits,-digits"
            // does not.
            if (std::find(other.begin(), other.end(), word) != other.end())
                fail(word + " is both added and dropped");
            (add ? added : dropped).push_back(word);
            // Each item moves its groups from one side to the other. "-all" fills Minus with every
            // group, then "+digits" puts digits in Plus and takes it out of Minus; whatever the
            // start, digits alone remain.
            spec.Plus = add ? Union(spec.Plus, named) : Without(spec.Plus, named);
            spec.Minus = add ? Without(spec.Minus, named) : Union(spec.Minus, named);
            continue;
        }
        // Groups listed: "none" goes alone among them; a group listed twice says the same thing twice.
        (word == "none" ? sawNone : sawOther) = true;
        if (sawNone && sawOther)
            fail("none keeps no group, so it goes alone");
        spec.Groups = Union(spec.Groups, named);
    }
    return spec;
}

// Font is returned as text, not checked here. Faults in the list are thrown again as
// std::invalid_argument, with the option and its whole text in front.
TKeepArg ParseKeepArg(const std::string& text, std::string_view option)
{
    // The last '=' outside a quoted character ends the font: "8='='" names font 8.
    std::size_t eq = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
            i += 2;
            continue;
        }
        if (text[i] == '=')
            eq = i;
    }
    const std::string prefix = std::string(option) + " " + text + ": ";
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument(std::string(option) +
                                    " takes FONT=SPEC, as in 3=digits,upper or 3=digits,+0x3A: \"" + text + "\"");
    TKeepArg keep;
    keep.Font = text.substr(0, eq);
    const std::string_view spec = std::string_view(text).substr(eq + 1);
    // This case must come before the parser, which would see one empty item and refuse it.
    if (spec.empty()) { // "8=": no group, as JSON's "kept": [] says
        keep.Spec.ListsGroups = true;
        return keep;
    }
    try {
        keep.Spec = ParseKeepSpec(KeepSpecItems(spec));
    } catch (const TKeepSpecError& e) {
        throw std::invalid_argument(prefix + e.what());
    }
    return keep;
}

// Never empty: without a group it says "none", so the list KeepSpecText builds on it always begins
// with an unsigned word and reads back as groups listed, not as changes to the defaults.
std::string GroupsText(const TFontOptions& options)
{
    std::string s;
    for (const TCharGroup& g : CharGroups)
        if (Keeps(options, g))
            s += (s.empty() ? "" : ",") + std::string(g.Name);
    return s.empty() ? "none" : s;
}

std::string KeepSpecText(const TFontOptions& groups, const TCodeChoice& codes)
{
    std::string text = GroupsText(groups);
    for (const std::string& part : {CodeRangesText(codes.Add, "+"), CodeRangesText(codes.Drop, "-")})
        if (!part.empty())
            text += "," + part;
    return text;
}

// Only AddTexts have an item form (@FILE); the font's own Texts are not written.
std::string KeepSpecText(const TFontChoice& choice)
{
    std::string text = KeepSpecText(choice.Groups, choice.Codes);
    for (const TTextSource& t : choice.AddTexts)
        text += ",@" + PathText(t.File);
    return text;
}

// Job file first, then command line, each source at its first place. Texts that a later layer
// replaces are listed as well, so the result may hold more than the final choice uses.
std::vector<TTextSource> TextSourcesOf(const TChoiceSources& sources)
{
    std::vector<TTextSource> all;
    const auto add = [&](const std::vector<TTextSource>& texts) {
        for (const TTextSource& t : texts)
            if (std::find(all.begin(), all.end(), t) == all.end())
                all.push_back(t);
    };
    for (const TChoiceLayer* layer : {sources.JobFile ? &*sources.JobFile : nullptr, &sources.CommandLine}) {
        if (layer == nullptr)
            continue;
        if (layer->Texts)
            add(*layer->Texts);
        for (const std::optional<TKeepSpec>& spec : layer->Fonts)
            if (spec) {
                add(spec->Texts);
                add(spec->AddTexts);
            }
    }
    return all;
}

namespace {

// One layer over `choice`: its texts first (which leave every font on its start), then its fonts' lists.
void ApplyLayer(TJobChoice& choice, const TChoiceFonts& fonts, const TChoiceLayer& layer)
{
    if (layer.TextEncoding)
        choice.TextEncoding = *layer.TextEncoding;
    if (layer.Capacity)
        choice.Capacity = *layer.Capacity;
    // Naming job texts, even an empty list, resets every font, with the codes and texts an earlier
    // layer gave it. This has to come before the fonts' lists below, or it would wipe them out.
    if (layer.Texts) {
        choice.Texts = *layer.Texts;
        for (int i = 1; i <= FontCount; ++i)
            choice[i] = TFontChoice{DefaultGroups(fonts.Used[i] && !choice.Texts.empty()), {}, {}, {}, false, {}};
    }
    for (int i = 1; i <= FontCount; ++i) {
        const std::optional<TKeepSpec>& spec = layer.Fonts[static_cast<std::size_t>(i)];
        if (!spec)
            continue;
        TFontChoice& font = choice[i];
        // A list that names no Texts leaves those of the layer below. They are settled before
        // `fromText`, which depends on them.
        if (!spec->Texts.empty())
            font.Texts = spec->Texts;
        const bool fromText = fonts.Used[i] && (!choice.Texts.empty() || !font.Texts.empty());
        // Signed groups start from the defaults, not from the layer below: after "upper" in the
        // job file, "+digits" on the command line does not bring upper along. Codes and AddTexts
        // are replaced whole too.
        font.Groups = spec->GroupsFrom(DefaultGroups(fromText));
        font.Codes = spec->Codes;
        font.AddTexts = spec->AddTexts;
    }
}

} // namespace

TJobChoice ApplyChoiceSources(const TJobChoice& current, const TChoiceFonts& fonts, const TChoiceSources& sources,
                              const TDecodedTexts& decoded)
{
    TJobChoice choice = current;
    // A job file starts over from the defaults, so nothing of `current` survives it; without one,
    // the command line is laid over `current`.
    if (sources.JobFile) {
        choice = DefaultChoice();
        ApplyLayer(choice, fonts, *sources.JobFile);
    }
    ApplyLayer(choice, fonts, sources.CommandLine);
    const auto codesOf = [&](const std::vector<TTextSource>& texts) {
        TCodeSet codes;
        // A text with no entry in `decoded` adds no codes and raises no fault. That holds too for
        // texts kept from `current`, which TextSourcesOf does not list.
        for (const TTextSource& t : texts)
            if (const auto found = decoded.find(t.File); found != decoded.end())
                codes |= found->second;
        return codes;
    };
    const TCodeSet jobCodes = codesOf(choice.Texts);
    for (int i = 1; i <= FontCount; ++i) {
        TFontChoice& font = choice[i];
        // Worked out for every font once both layers are in, since ApplyLayer leaves FromText and
        // TextCodes unsettled. A font not in use is never from a text.
        font.FromText = fonts.Used[i] && (!choice.Texts.empty() || !font.Texts.empty());
        // AddTexts alone add their codes without making the font one from a text: it keeps its
        // usual start in KeptCodes and does not get the job texts' codes.
        font.TextCodes = font.FromText || !font.AddTexts.empty()
                             ? (font.FromText ? jobCodes : TCodeSet{}) | codesOf(font.Texts) | codesOf(font.AddTexts)
                             : TCodeSet{};
    }
    return choice;
}

} // namespace qx
