/*
 * Turns the arguments of a qxfont run into a command with its filled options, or into an outcome
 * when nothing is left to run. The constructor sets up the parser with its commands, and Parse
 * gives them their options, which write straight into Job and Sample. It tries the named command
 * alone first, then everything again for help, the version or an error. Both ways end in Parsed,
 * which settles the values that depend on what was typed; Command may be asked after that. A parse
 * that fails goes through SayUsageError, which puts CLI11's error into qxfont's words.
 */
#include "CommandLine.h"

#include "GlyphText.h"
#include "HelpFormat.h"
#include "Keep.h"
#include "Report.h"
#include "Streams.h"
#include "Version.h"
#include "editor/TextCodes.h"
#include "editor/Units.h"
#include "formats/Text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

namespace qx {

namespace {

// A double because a size may be a fraction of a MiB. Where whole bytes are compared, it is
// shifted left by 20: 1024 becomes 1073741824 bytes.
constexpr double MaxSampleMiB = 1024;
constexpr std::size_t PlainWidth = 80; // help that does not go to a terminal

std::string Quoted(const std::string& s) { return "'" + EscapeControls(s) + "'"; }

// "a, b and c"
std::string ListText(const std::vector<std::string>& items, const std::string& last = " and ")
{
    // What goes before each item depends on its place: nothing before the first, `last` before the
    // final one, a comma between others. The first is tested before the final, so a single item
    // comes out bare, and an empty list gives an empty text.
    std::string s;
    for (std::size_t k = 0; k < items.size(); ++k)
        s += (k == 0 ? "" : k + 1 == items.size() ? last : ", ") + items[k];
    return s;
}

std::vector<std::string> CommandNames(const CLI::App& app)
{
    std::vector<std::string> names;
    // With a filter argument, even an empty one, CLI11 lists every subcommand defined; without an
    // argument it lists those the parse met, which is what Parse and SayUsageError ask for.
    for (const CLI::App* sub : app.get_subcommands({}))
        names.push_back(sub->get_name());
    return names;
}

// CLI11 keeps names without their dashes, so they are put back here to compare with what was
// typed. A positional such as FILE.qx has neither a short nor a long name and adds nothing, so it
// is not suggested for a mistyped option.
std::vector<std::string> OptionNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::Option* o : app.get_options()) {
        for (const std::string& s : o->get_snames())
            names.push_back("-" + s);
        for (const std::string& l : o->get_lnames())
            names.push_back("--" + l);
    }
    return names;
}

// A check of an option's text, with the message a user reads when it fails.
CLI::Validator Check(std::function<std::string(std::string&)> check) { return CLI::Validator(std::move(check), ""); }

CLI::Validator TextEncodingForm()
{
    // CLI11 takes an empty text from a validator as accepted and anything else as the error, which
    // holds for each check below.
    return Check([](std::string& text) -> std::string {
        if (TextEncodingNamed(text))
            return {};
        return "--text-encoding takes " + std::string(TextEncodingNames) + ": \"" + EscapeControls(text) + "\"";
    });
}

CLI::Validator KeepForm()
{
    // The parse is a trial and its result is dropped: Job.Keeps holds the text as typed, to be
    // parsed again by whoever uses it. Only invalid_argument becomes a usage message; another
    // exception passes through.
    return Check([](std::string& text) -> std::string {
        try {
            ParseKeepArg(text);
            return {};
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    });
}

CLI::Validator GlyphForm()
{
    // A trial parse as in KeepForm, so a malformed FONT:CODES stops the command line before a job
    // is opened.
    return Check([](std::string& text) -> std::string {
        try {
            ParseGlyphArg(text);
            return {};
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    });
}

// A name that must not be empty, with what an empty one is said as: it would silently mean something
// else (-o's "beside the QX file", --job's "the job file beside it", sample's "the current folder").
CLI::Validator Named(std::string emptyMessage)
{
    return CLI::Validator([emptyMessage = std::move(emptyMessage)](
                              const std::string& name) { return name.empty() ? emptyMessage : std::string(); },
                          "", "");
}

// Rewrites a size with a unit or in hexadecimal as plain bytes for the conversion that follows.
CLI::Validator CapacityBytes()
{
    // Must be attached with transform, not check: CLI11 lets a check see only a copy, and the
    // rewritten number would be lost. 31MiB and 0x1F00000 both become "32505856", which passes as
    // a multiple of 4; 0 and 6 are refused.
    return Check([](std::string& text) -> std::string {
        const auto size = ParseByteSize(text);
        if (const auto* error = std::get_if<std::string>(&size))
            return "--capacity: " + *error;
        const std::uint64_t bytes = std::get<std::uint64_t>(size);
        if (bytes == 0 || bytes % 4 != 0)
            return "--capacity takes a positive number of bytes, a multiple of 4: \"" + text + "\"";
        text = std::to_string(bytes);
        return {};
    });
}

// Rewrites the sample's size as plain bytes: a number of MiB (0.5), or a size as --capacity takes it
// (512KiB, 1MiB, 0x100000).
CLI::Validator SampleBytes()
{
    // Two readings of the text are tried: a bare number counts MiB, anything else is a size for
    // ParseByteSize. Like CapacityBytes it rewrites its text, so it needs transform.
    return Check([](std::string& text) -> std::string {
        double mib = 0;
        std::size_t used = 0;
        try {
            mib = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        std::uint64_t bytes = 0;
        // The whole text must be the number: for 512KiB, stod stops after 3 of 6 characters, so it
        // goes to ParseByteSize. The search for x is needed because stod also reads hexadecimal:
        // 0x100000 would otherwise count as 1048576 MiB instead of that many bytes.
        if (used == text.size() && used > 0 && text.find_first_of("xX") == std::string::npos) {
            // 0.5 gives 524288 bytes. A positive number too small for one byte is raised to 1,
            // since 0 stands for a refusal below. NaN fails the first comparison and infinity the
            // second, so both leave 0.
            if (mib > 0 && mib <= MaxSampleMiB)
                bytes = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(mib * 1024 * 1024));
        } else if (const auto size = ParseByteSize(text); std::holds_alternative<std::uint64_t>(size)) {
            bytes = std::get<std::uint64_t>(size);
            // The same limit as for a number of MiB, now in bytes; a larger size is set to 0 to
            // join the refusal below.
            if (bytes > static_cast<std::uint64_t>(MaxSampleMiB) << 20)
                bytes = 0;
        }
        if (bytes == 0)
            return "--size takes more than 0 and at most " + std::to_string(int(MaxSampleMiB)) +
                   " MiB, as 0.5 or 512KiB: \"" + text + "\"";
        text = std::to_string(bytes);
        return {};
    });
}

// A number of jobs to run at once: 1 to MaxParallelJobs, or 0 for one per processor.
CLI::Validator JobCount()
{
    // stoi stops at the first character it cannot use, so the count of characters read is compared
    // with the length: "4x" reads 4 but uses 1 of 2 and is refused. Text without a number, or one
    // too large for an int, throws and ends with used at 0, which is refused too.
    return Check([](const std::string& text) -> std::string {
        int n = -1;
        std::size_t used = 0;
        try {
            n = std::stoi(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == text.size() && used > 0 && n >= 0 && n <= MaxParallelJobs)
            return {};
        return "-j/--jobs takes a number of jobs from 1 to " + std::to_string(MaxParallelJobs) +
               ", or 0 for one per processor: \"" + text + "\"";
    });
}

CLI::Validator OneOf(const std::string& option, const std::vector<std::string>& names)
{
    // The option's name and the list are captured by copy because the validator runs during a
    // later parse, when the list built for the call is gone.
    return Check([option, names](const std::string& text) -> std::string {
        if (std::find(names.begin(), names.end(), text) != names.end())
            return {};
        const std::string nearest = NearestName(text, names);
        return option + " takes " + ListText(names, " or ") + ", not " + Quoted(text) +
               (nearest.empty() ? "" : "; did you mean " + Quoted(nearest) + "?");
    });
}

// "unknown command 'x'; did you mean 'y'?" or the list of commands.
std::string UnknownCommand(const std::string& typed, const std::vector<std::string>& commands)
{
    // An empty result from NearestName means no suggestion, and then the whole list of commands is
    // given. Shared by the check of help's argument and by Leftover, so a mistyped command reads
    // the same in both.
    const std::string nearest = NearestName(typed, commands);
    return "unknown command " + Quoted(typed) +
           (nearest.empty() ? "; the commands are " + ListText(commands) : "; did you mean " + Quoted(nearest) + "?");
}

CLI::Validator CommandName(const std::vector<std::string>& commands)
{
    return Check([commands](const std::string& text) -> std::string {
        return std::find(commands.begin(), commands.end(), text) != commands.end() ? std::string()
                                                                                   : UnknownCommand(text, commands);
    });
}

bool MentionsJson(const std::vector<std::string>& args)
{
    // Reads the arguments as typed because it serves a failed parse, after which Job.Json need not
    // show what was asked. What follows "--" is a file name, even if it reads --json.
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == "--json")
            return true;
    }
    return false;
}

} // namespace

TCommandLine::TCommandLine()
    : app_("qxfont prepares the fonts of a QX configuration for its target, as the "
           "QX Font Editor window does.",
           "qxfont")
{
    // CLI11 copies a parent's formatter, help flag, option style and option defaults into a
    // subcommand when it is created. These settings therefore stand before the first
    // add_subcommand; moved after it, they would not reach the commands.
    formatter_ = std::make_shared<THelpFormatter>(StdoutColumns().value_or(PlainWidth));
    app_.formatter(formatter_);
    app_.set_help_flag("-h,--help", "print this help and exit");
    // Exactly one command. A run without one fails with a RequiredError, which UsageMessage turns
    // into the list of commands.
    app_.require_subcommand(1);
    app_.allow_windows_style_options(false); // GNU-style options only: "/jobs/demo.qx" is a path on Windows too
    app_.set_version_flag("-V,--version", std::string("qxfont ") + QxVersion, "print the version and exit");
    app_.footer(
        "Run 'qxfont help COMMAND' for a command's options and examples.\n"
        "Exit status: 0 done (and the output fits; info: no fault found, fits or not); 1 error, nothing "
        "written (info: a fault found); 2 usage error; 3 written (or computed, with --dry-run or --check) but over "
        "the capacity, or --fit cannot make it fit (nothing written); 4 the pair was written but the "
        "report could not be; 5 --no-wait and another run holds the job's lock; 6 --check: the pair "
        "differs from what the job makes, or is missing.");
    // A flag takes no value: "--dry-run=no" would otherwise turn the dry run off and write.
    app_.option_defaults()->disable_flag_override();
    // The commands first, by name; their options when a parse needs them (see Parse).
    info_ = app_.add_subcommand("info", "Show the fonts and bitmaps of a job, the output's size, and every fault "
                                        "that generate would refuse (exit 1 if any).");
    info_->footer("Examples:\n  qxfont info job.qx\n  qxfont info job.qx --keep 11=all --capacity 16MiB --json\n"
                  "  qxfont info job.qx --glyph Large:0x41-0x43   draw three glyphs of font Large\n"
                  "  git show main:job.qxjob | qxfont info job.qx --against -   its cost");
    generate_ = app_.add_subcommand("generate", "Write the compacted pair FILE_t.fnt and FILE_t.qx.");
    generate_->footer("Examples:\n"
                      "  qxfont generate job.qx                    big fonts keep digits, upper case\n"
                      "  qxfont generate job.qx --keep 11=digits,upper,lower\n"
                      "  qxfont generate job.qx --keep Large=all   by the font's name\n"
                      "  qxfont generate --keep 13=none --keep 15=digits job.qx --dry-run\n"
                      "  qxfont generate job.qx --fit --keep 11=all    the best groups for the rest\n"
                      "  qxfont generate job.qx --text strings.txt  every font: the text's characters\n"
                      "  qxfont generate job.qx --keep Clock=none,@clock.txt   Clock: clock.txt only\n"
                      "  qxfont generate job.qx --fit --dry-run --save-job   keep the fit's choice\n"
                      "  qxfont generate job.qx --check            in CI: exit 6 when the pair is stale\n"
                      "  qxfont generate --dry-run -- -odd-name.qx");
    sample_ = app_.add_subcommand("sample", "Write a sample job, DIR/demo.qx and DIR/demo.fnt.");
    sample_->footer("Example:\n  qxfont sample /tmp/demo && qxfont generate /tmp/demo/demo.qx");
    // Comes last because it reads the commands defined so far, both for the names that help
    // accepts and for the group they are listed under.
    DefineHelpCommand();
}

void TCommandLine::DefineOptions(CLI::App* command)
{
    // Parse may ask for the same command twice, once alone and once with all. CLI11 throws when an
    // option's name is added again, so a command is recorded here and defined only once.
    if (std::find(defined_.begin(), defined_.end(), command) != defined_.end())
        return;
    defined_.push_back(command);
    if (command == sample_)
        DefineSampleOptions();
    else if (command == info_ || command == generate_)
        DefineJobOptions(command);
}

// The second parse needs every command's options, not just for help: Leftover looks through them
// to say which command an option belongs to.
void TCommandLine::DefineAllOptions()
{
    for (CLI::App* command : {info_, generate_, sample_})
        DefineOptions(command);
}

// What a font keeps, and the maps of what it keeps.
void TCommandLine::DefineChoiceOptions(CLI::App* command)
{
    // Each --keep takes one value and may be repeated, all values being collected. Refusing extra
    // arguments keeps a file that follows out of the list: in --keep 13=none job.qx the second
    // word stays the QX file.
    command
        ->add_option("--keep", Job.Keeps,
                     "what a font keeps, one font per --keep: FONT is an index 1..16 or the font's name; SPEC "
                     "is a comma list of groups (digits, upper, lower, special, or all, or none; or each "
                     "with a + or a - to change the defaults, as in +lower,-upper; big fonts) and codes: +CODES adds "
                     "(big fonts), -CODES drops (any font), CODES alone adds, CODES "
                     "a code (58, 0x3A), a character in quotes (':') or a range (0x41-0x46, 'A'-'Z'). A SPEC of "
                     "codes alone starts from the defaults. Big fonts not named keep digits and upper case.")
        ->type_name("FONT=SPEC")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false)
        ->check(KeepForm());
    // Collected like --keep, one file for each --text. The check refuses only an empty name;
    // whether the file can be read is not looked at here.
    command
        ->add_option("--text", Job.Texts,
                     "every used font keeps exactly the characters of the text file FILE (its control codes and "
                     "line ends excepted), in place of the job file's texts; may be given again. --keep then "
                     "adds to or takes from a font's choice, and a --keep item @FILE adds a file's characters")
        ->type_name("FILE")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false)
        ->check(Named("--text takes a text file; an empty name is none"));
    command
        ->add_option("--text-encoding", Job.TextEncoding,
                     "how the texts are read: utf-8 (the default; a byte order mark is skipped), or latin-1, "
                     "each byte the code of its value")
        ->type_name("ENCODING")
        ->check(TextEncodingForm());
    command
        ->add_option("--map", Job.Maps,
                     "show a font's characters as a 16 x 16 map (present, kept, dropped, losing bits): FONT an "
                     "index, a name, or all for every used font; one font per --map")
        ->type_name("FONT")
        ->expected(1)
        ->take_all()
        ->allow_extra_args(false);
}

// Called for info and for generate, with both writing into the same Job. They do not collide
// because a run has exactly one command.
void TCommandLine::DefineJobOptions(CLI::App* command)
{
    command
        ->add_option("FILE.qx", Job.Files,
                     "the QX file of a job (one or more); its font data file FILE.fnt must be beside it")
        ->type_name("")
        ->required();
    // Never filled, but while it waits for a value "--" after a file ends the options here.
    command->add_option("more", afterFiles_)->expected(1, -1)->group("");
    DefineChoiceOptions(command);
    // default_str sets only the text that help shows. Without the option, Job.Capacity keeps the
    // value it started with and the transform does not run; Parsed records whether the option was
    // given. The default texts of --jobs and --size are for show in the same way.
    command
        ->add_option("--capacity", Job.Capacity,
                     "the target's memory: bytes, hexadecimal (0x1F00000) or a whole number of KiB, MiB or "
                     "GiB (31MiB); a positive multiple of 4 bytes")
        ->type_name("SIZE")
        ->default_str(std::to_string(MemoryCapacity))
        ->transform(CapacityBytes());
    command->add_flag("-q,--quiet", Job.Quiet, "print no report and no notes, only errors (--json still prints)");
    command
        ->add_option("-j,--jobs", Job.Parallel,
                     "with several QX files, run up to N jobs at once (1 to " + std::to_string(MaxParallelJobs) +
                         "; 0: one per processor); each job's "
                         "lines are said together when it ends")
        ->type_name("N")
        ->default_str("1")
        ->check(JobCount());
    command->add_flag("--json", Job.Json,
                      "print one JSON object instead of the tables (its fields: see qxfont(1)); several jobs: one "
                      "compact object a line (JSON Lines), in the order they end");
    command->add_flag("--wide", Job.Wide,
                      "print the tables with every column and every font name whole, however wide (else "
                      "they fit the terminal, or 80 columns)");
    CLI::Option* job =
        command
            ->add_option("--job", Job.JobFile.File,
                         std::string("the job file to read instead of FILE.qxjob beside the QX "
                                     "file (it must exist; - reads standard input)") +
                             (command == generate_ ? "; with --save-job, the one written (created if new)" : ""))
            ->type_name("FILE.qxjob")
            ->check(Named("--job takes a job file; an empty name is none (--no-job reads none)"));
    // CLI11 makes an exclusion hold both ways, so --job and --no-job are refused together in
    // either order.
    command->add_flag("--no-job", Job.JobFile.Ignore, "ignore the job file FILE.qxjob beside the QX file")
        ->excludes(job);
    CLI::Option* against =
        command
            ->add_option("--against", Job.Against,
                         std::string("compare the choice in effect with the one the older job file OLD.qxjob "
                                     "gives, on the same image: per font what is kept before and after and its "
                                     "words, and the total against the capacity (- reads standard input)") +
                             (command == generate_ ? "; with --dry-run" : ""))
            ->type_name("OLD.qxjob")
            ->check(Named("--against takes a job file; an empty name is none"));
    // A need holds one way only: --all without --against is an error, while --against works alone.
    command
        ->add_flag("--all", Job.AgainstAll, "with --against, list every used font, not only those whose choice changed")
        ->needs(against);
    // These calls stay at the end: they look up --map and --against by name, and CLI11's
    // get_option throws when the name is not defined yet.
    if (command == generate_)
        DefineGenerateOptions();
    if (command == info_)
        DefineInfoOptions();
}

// The options of info alone.
void TCommandLine::DefineInfoOptions()
{
    CLI::Option* glyph =
        info_
            ->add_option("--glyph", Job.Glyphs,
                         "draw glyphs instead of the report: FONT an index 1..16 or the font's name, CODES codes "
                         "and ranges as --keep takes them or groups (Large:0x41-0x43, 11:digits); one FONT:CODES "
                         "per --glyph. A line a row, its bits left to right as the row conversion streams them "
                         "(bit 0 of word 0 first): # set, . clear, ! set but dropped by the conversion, a blank "
                         "for a word a negative start crops; after a header line per glyph. Rows are never "
                         "wrapped, however wide, and hold nothing else; one job only")
            ->type_name("FONT:CODES")
            ->expected(1)
            ->take_all()
            ->allow_extra_args(false)
            ->check(GlyphForm());
    // The bit order means something only for drawn glyphs, so the flag is refused without --glyph.
    info_
        ->add_flag("--msb-first", Job.MsbFirst,
                   "with --glyph, draw each word most significant bit first (bit 31 of word 0 leftmost)")
        ->needs(glyph);
    // The drawing replaces the report, so the two options that add to the report cannot go with
    // it.
    glyph->excludes(info_->get_option("--map"));
    glyph->excludes(info_->get_option("--against"));
}

// The options of generate alone.
void TCommandLine::DefineGenerateOptions()
{
    generate_->add_flag("--fit", Job.Fit,
                        "choose the groups of every big font --keep does not name so that the output fits, "
                        "keeping digits in the most fonts, then upper case, then lower case, then codes 127-255");
    generate_
        ->add_option("-o,--output-dir", Job.OutputDir,
                     "write the outputs (and take the job's lock) in the folder DIR instead of beside the QX "
                     "file; the job file is still the one beside the QX file")
        ->type_name("DIR")
        ->check(Named("--output-dir takes a folder; an empty name is none (leave -o out to write beside the QX "
                      "file)"));
    CLI::Option* dryRun = generate_->add_flag(
        "--dry-run", Job.DryRun, "compute and print everything, write no file (but the job file with --save-job)");
    CLI::Option* saveJob =
        generate_->add_flag("--save-job", Job.JobFile.Save,
                            "write the choices in effect (the job file's, then --keep's, then --fit's) to the job "
                            "file FILE.qxjob");
    // A check writes nothing, so it cannot be combined with --save-job, which writes the job file,
    // nor with --dry-run or --against.
    generate_
        ->add_flag("--check", Job.Check,
                   "compare the pair on disk with what this run would write, writing and creating nothing: exit 0 "
                   "when it is current, 6 when it differs or is missing (the first difference is named)")
        ->excludes(dryRun)
        ->excludes(saveJob)
        ->excludes(generate_->get_option("--against"));
    // Tied here and not where --against is defined because info has that option too but no
    // --dry-run. For generate, a comparison is thus allowed only on a run that leaves the pair
    // alone.
    generate_->get_option("--against")->needs(dryRun);
    generate_->add_flag("--no-sync", Job.NoSync,
                        "do not flush the outputs to disk: faster, but a power cut may leave them empty or missing "
                        "(for throwaway outputs)");
    generate_->add_flag("--no-wait", Job.NoWait,
                        "fail at once (exit 5) when another run on the same job is writing its outputs, instead "
                        "of waiting for it");
}

void TCommandLine::DefineSampleOptions()
{
    sample_->add_option("DIR", Sample.Dir, "the folder to write it to (created if needed)")
        ->type_name("")
        ->required()
        ->check(Named("sample takes a folder; an empty name is none (. is the current folder)"));
    // The transform leaves a plain number of bytes for Sample.Bytes: --size 512KiB and --size 0.5
    // both arrive as 524288.
    sample_
        ->add_option("--size", Sample.Bytes,
                     "the size of the font data: MiB (0.5) or a size with its unit (512KiB), more than 0 and at "
                     "most " +
                         std::to_string(int(MaxSampleMiB)) +
                         " MiB; the widths shape comes in steps of about 1 MiB (at least one)")
        ->type_name("SIZE")
        ->default_str("1")
        ->transform(SampleBytes());
    // The word is kept in shape_ and becomes Sample.Shape in Parsed. The default shown in help is
    // taken from shape_ at this moment, so shape_ must already hold it.
    sample_
        ->add_option("--shape", shape_,
                     "sample: the usual job with big fonts; widths: ten used fonts of row widths 1 to 40 words")
        ->type_name("SHAPE")
        ->capture_default_str()
        ->check(OneOf("--shape", {"sample", "widths"}));
    sample_->add_flag("-q,--quiet", Sample.Quiet, "print nothing but errors");
    sample_->add_flag("-f,--force", Sample.Force, "replace DIR/demo.qx and DIR/demo.fnt when they are there");
}

void TCommandLine::DefineHelpCommand()
{
    help_ = app_.add_subcommand("help", "Show the help of qxfont or of a command.");
    // The names are copied after help itself was added, so "qxfont help help" is accepted too. The
    // check also guarantees that Parsed finds the command it looks up.
    help_->add_option("COMMAND", helpTopic_, "the command to show the help of")
        ->type_name("")
        ->check(CommandName(CommandNames(app_)));
    help_->footer("Example:\n  qxfont help generate");
    for (CLI::App* command : app_.get_subcommands({}))
        command->group("Commands");
}

// An empty result means that a command is ready to run, with Command telling which. An outcome
// means that the run is over: help or the version was printed, or an error was said.
std::optional<TOutcome> TCommandLine::Parse(int argc, const char* const* argv)
{
    // Skips the program's name; the minimum keeps the range valid when argc is 0.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    // Defining every command's options costs a run more than parsing does: when the first argument names
    // a command, its options alone are defined and tried. Anything but a clean parse (help, the version, a
    // usage error) is then parsed again with every definition, so that what is said is always the same.
    if (!args.empty())
        for (CLI::App* command : {info_, generate_, sample_}) {
            // Only the first argument counts. With "--help generate" or "help generate" no name
            // matches, and the full parse below does the work.
            if (args.front() != command->get_name())
                continue;
            DefineOptions(command);
            try {
                app_.parse(argc, argv);
                return Parsed();
            } catch (const CLI::Error&) {
                // clear forgets what was parsed but does not touch the variables the options write
                // to, and some may have been filled before the failure. They are put back to their
                // starting values so that nothing of this try shows in the next. Job and Sample
                // are assigned in place because the options hold references to their members.
                app_.clear();
                Job = {};
                Sample = {};
                shape_ = DefaultShape;
                helpTopic_.clear();
                afterFiles_.clear();
            }
        }
    DefineAllOptions();
    // CLI11 reports help and the version by throwing types derived from ParseError, so their
    // handlers must come before the general one, or a request for help would be said as a usage
    // error.
    try {
        app_.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Without an argument this gives the commands met in the parse, so "generate --help"
        // prints generate's help and "--help" alone the general one.
        const auto parsed = app_.get_subcommands();
        return PrintHelp(parsed.empty() ? app_ : *parsed.front());
    } catch (const CLI::CallForAllHelp&) {
        return PrintHelp(app_);
    } catch (const CLI::CallForVersion& e) {
        // The exception carries the version text. If it cannot be written, the run ends as a
        // fault, as in PrintHelp.
        return WriteOut(std::string(e.what()) + "\n") ? TOutcome::Done : (SayError(WriteFailure()), TOutcome::Fault);
    } catch (const CLI::ParseError& e) {
        return SayUsageError(e, args);
    }
    return Parsed();
}

std::optional<TOutcome> TCommandLine::Parsed()
{
    // After a parse of one command alone the others have no options: for "info job.qx", generate
    // has no --capacity. The lookup must therefore not throw, and a missing option counts as not
    // given.
    const auto given = [](const CLI::App* command, const std::string& option) {
        const CLI::Option* o = command->get_option_no_throw(option);
        return o != nullptr && o->count() > 0;
    };
    Job.CapacityGiven = given(info_, "--capacity") || given(generate_, "--capacity");
    // help is not among the commands Parse tries alone, so every option is defined by now and the
    // help printed for a command is complete.
    if (help_->parsed())
        return PrintHelp(helpTopic_.empty() ? app_ : *app_.get_subcommand(helpTopic_));
    if (sample_->parsed())
        Sample.Shape = shape_ == "widths" ? TSampleShape::Widths : TSampleShape::Sample;
    return std::nullopt;
}

// Has a meaning only after Parse returned no outcome. A run of help ends in Parsed, so what is
// neither info nor generate is then sample.
TCommand TCommandLine::Command() const
{
    if (info_->parsed())
        return TCommand::Info;
    if (generate_->parsed())
        return TCommand::Generate;
    return TCommand::Sample;
}

TOutcome TCommandLine::PrintHelp(const CLI::App& app)
{
    // The top application is told by its address; a command gets the program's name in front, as
    // in "qxfont info".
    const std::string name = &app == &app_ ? "qxfont" : "qxfont " + app.get_name();
    if (WriteOut(formatter_->make_help(&app, name, CLI::AppFormatMode::Normal)))
        return TOutcome::Done;
    SayError(WriteFailure());
    return TOutcome::Fault;
}

namespace {

// What no definition took, said: an unknown option or command, or an argument too many; empty when
// every argument was taken.
std::string Leftover(const CLI::App& top, const CLI::App* command)
{
    // The command's own leftovers come before those of the top level, and the first one found is
    // the only one said. The command is null when none was recognised.
    for (const CLI::App* app : {command, &top}) {
        if (app == nullptr)
            continue;
        for (const std::string& arg : app->remaining()) {
            if (arg == "--")
                continue;
            // A lone "-" counts as an argument, not as an option. Of an option with a value only
            // the part before "=" is looked up and quoted, so --fitt=1 is said as '--fitt'.
            if (arg.size() > 1 && arg[0] == '-') {
                const std::string option = arg.substr(0, arg.find('='));
                // For an option typed before its command: "qxfont --fit generate job.qx" leaves
                // --fit at the top level, where it is unknown, but generate has it, so the message
                // says to give it after the command.
                std::vector<std::string> owners;
                if (app == &top)
                    for (const CLI::App* sub : top.get_subcommands({}))
                        if (sub->get_option_no_throw(option) != nullptr)
                            owners.push_back(sub->get_name());
                if (!owners.empty())
                    return Quoted(option) + " is an option of " + ListText(owners) + ": give it after the command";
                const std::string nearest = NearestName(option, OptionNames(*app));
                std::string lower = AsciiLower(arg);
                // A QX file whose name starts with a dash is taken for an option. "qxfont info
                // -new.qx" is answered with "qxfont info -- -new.qx", which comes before any
                // similar option name. Upper case endings count too.
                const bool qxFile = lower.size() > 3 && lower.compare(lower.size() - 3, 3, ".qx") == 0;
                return "unknown option " + Quoted(option) + (app == &top ? "" : " for " + app->get_name()) +
                       (qxFile && app != &top ? "; a file: qxfont " + app->get_name() + " -- " + EscapeControls(arg)
                        : nearest.empty()     ? ""
                                              : "; did you mean " + Quoted(nearest) + "?");
            }
            if (app == &top)
                return UnknownCommand(arg, CommandNames(top));
            return "unexpected argument " + Quoted(arg) + " for " + app->get_name();
        }
    }
    return {};
}

// The words of a parse error of CLI11's, said as qxfont says things.
std::string UsageMessage(const CLI::ParseError& e, const CLI::App& top, const CLI::App* command)
{
    const bool required = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr;
    // A missing requirement is often only the result of a mistyped word: "qxfont genrate job.qx"
    // fails because no command was found, but the useful message is that 'genrate' is unknown.
    // What was left over is therefore looked at first.
    if (required || dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        if (std::string leftover = Leftover(top, command); !leftover.empty())
            return leftover;
    }
    if (required && command == nullptr)
        return "a command is required: " + ListText(CommandNames(top), " or ");
    const CLI::App& where = command != nullptr ? *command : top;
    if (required) {
        // Names all that is missing at once, where CLI11's error speaks of one: "qxfont info"
        // gives "info needs FILE.qx".
        std::vector<std::string> missing;
        for (const CLI::Option* o : where.get_options())
            if (o->get_required() && o->count() == 0)
                missing.push_back(o->get_name());
        if (!missing.empty())
            return where.get_name() + " needs " + ListText(missing);
    }
    std::string what = e.what();
    // CLI11 puts the option's name and ": " before the message of a check or of a wrong number of
    // values. The first such place splits the two.
    const auto colon = what.find(": ");
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr && colon != std::string::npos)
        return what.substr(colon + 2); // the check's own message names the option
    constexpr std::string_view FlagValue = " was given a disallowed flag override";
    // Depends on CLI11's exact wording, which must end the text. The name before it has no dashes,
    // so one letter gets one and a longer name two: --dry-run=no is answered with "--dry-run takes
    // no value". Should the wording differ, the cases below take over.
    if (const auto at = what.find(FlagValue); dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr &&
                                              at != std::string::npos && at + FlagValue.size() == what.size()) {
        const std::string name = what.substr(0, at);
        return (name.size() == 1 ? "-" : "--") + name + " takes no value";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && colon != std::string::npos) {
        // The same error stands for too many values and too few, told apart by the count:
        // --capacity given twice has 2 values where 1 is expected, while --capacity at the end of
        // the line has 0 and "needs a value: SIZE".
        if (const CLI::Option* o = where.get_option_no_throw(what.substr(0, colon)))
            return static_cast<int>(o->count()) > o->get_items_expected_max()
                       ? o->get_name() + " is given more than once"
                       : o->get_name() + " needs a value: " + o->get_type_name();
    }
    // Any other error, such as two options that exclude each other, keeps CLI11's own words.
    return what;
}

} // namespace

TOutcome TCommandLine::SayUsageError(const CLI::ParseError& e, const std::vector<std::string>& args)
{
    // The command decides whose options are searched, whose usage line is shown and which help is
    // pointed to; without one, all three are those of qxfont itself.
    const auto parsed = app_.get_subcommands();
    const CLI::App* command = parsed.empty() ? nullptr : parsed.front();
    const std::string message = UsageMessage(e, app_, command);
    const CLI::App& app = command != nullptr ? *command : app_;
    const std::string name = command != nullptr ? "qxfont " + command->get_name() : "qxfont";
    // It may quote what was typed: shown escaped and with long words shortened; the JSON below has it whole.
    SayError(WrapMessage(ShortenLongWords(EscapeControls(message)),
                         static_cast<std::size_t>(StderrColumns().value_or(DefaultColumns))));
    std::string hint = formatter_->make_usage(&app, name);
    // help's own help would only say what help takes: what is wrong there is a command's name.
    const bool ownHelp = command != nullptr && command->get_name() != "help";
    hint += "Run '" + (ownHelp ? "qxfont help " + command->get_name() : std::string("qxfont --help")) + "' for more.\n";
    WriteErr(hint);
    // The JSON object goes to standard output beside the text on standard error, so a program that
    // asked for --json gets an object for a usage error too.
    if (MentionsJson(args))
        WriteOut(DumpJson(ErrorJson("", message)));
    return TOutcome::UsageError;
}

} // namespace qx
