/*
 * Builds a CLI11 application whose help and errors all follow one layout. The constructor installs
 * a formatter that sends every help request to help(), which assembles the usage line, the
 * summary, the subcommand list, the argument and option tables (grouped, with the program's own
 * options last for a subcommand) and the example. parse hands the arguments to CLI11 and turns a
 * help request into printed help with status 0. It turns CLI11 errors, or a UsageError from a
 * value conversion, into a usage line plus reason on standard error with status 2. Leftovers,
 * which allow_extras keeps instead of rejecting, are classified afterwards. Custom usage texts are
 * keyed by App address, so set_usage must name the very App object that help later describes.
 */
#include "common/command_line.h"

#include "common/number_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iostream>
#include <sstream>

namespace selkora::cli {
namespace {

// Caps how far one long name can widen the column: a longer name still prints whole, and its
// description then starts two spaces after it instead of at the shared column.
constexpr std::size_t WIDEST_NAME_COLUMN = 22;

// The help's left column of one option: "-h, --help", "--port DEV", "FILE...".
std::string name_column(const CLI::Option& option) {
    if (option.get_positional()) {
        // A vector target expects more than one item, so it shows as "FILE..."; a single string
        // shows as just its name.
        const bool many = option.get_items_expected_max() > 1;
        return option.get_name(true) + (many ? "..." : "");
    }
    std::string names;
    // Short names come first with one dash, then long names with two, joined by ", "; short {"h"}
    // and long {"help"} give "-h, --help".
    for (const std::string& name : option.get_snames())
        names += (names.empty() ? "-" : ", -") + name;
    for (const std::string& name : option.get_lnames())
        names += (names.empty() ? "--" : ", --") + name;
    const std::string value = option.get_type_name();
    // Flags expect zero items, so only options that take a value get the type name, as in "--port
    // DEV"; an empty type name adds nothing.
    if (option.get_items_expected_max() > 0 && !value.empty())
        names += " " + value;
    return names;
}

std::string description_column(const CLI::Option& option) {
    std::string text = option.get_description();
    const std::string fallback = option.get_default_str();
    // The default is shown only for optional options, and a description that already contains
    // "(default" keeps its own wording instead.
    if (!fallback.empty() && !option.get_required() && text.find("(default") == std::string::npos)
        text += " (default " + fallback + ")";
    // Only named options are marked; a required positional shows it by appearing unbracketed in
    // the usage line.
    if (option.get_required() && option.nonpositional() &&
        text.find("(required") == std::string::npos)
        text += " (required)";
    return text;
}

// Two columns; a description's own line breaks continue under its first line.
void append_rows(std::string& out, const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    // The shared column is the longest name, but never more than WIDEST_NAME_COLUMN.
    for (const auto& row : rows)
        width = std::max(width, std::min(row.first.size(), WIDEST_NAME_COLUMN));
    const std::string indent(width + 4, ' ');
    for (const auto& [name, text] : rows) {
        out += "  " + name;
        // Pads each name to the shared column plus two spaces: with width 10, "--out DIR" (9
        // characters) gets 3 spaces, so its text starts at 2+10+2 = 14, the same as the indent of
        // width+4. Names at or beyond the width get just two spaces.
        out += std::string(name.size() < width ? width - name.size() + 2 : 2, ' ');
        std::istringstream lines(text);
        std::string line;
        // Later lines of a description start on a new line under the indent; an empty description
        // yields no lines, so the row ends right after the padding.
        for (bool first = true; std::getline(lines, line); first = false)
            out += (first ? "" : "\n" + indent) + line;
        out += "\n";
    }
}

std::vector<const CLI::App*> every_subcommand(const CLI::App& command) {
    // With a filter, get_subcommands returns every declared subcommand; the form without
    // arguments, used by chosen and deepest_parsed, returns only those the parse entered.
    return command.get_subcommands([](const CLI::App*) { return true; });
}

// "subcommand" as the usage line shows it: "SUBCOMMAND".
std::string placeholder(std::string noun) {
    for (char& c : noun)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return noun;
}

bool is_option_like(const std::string& argument) {
    // A leading dash marks an option unless parse_double accepts the text, so a leftover number
    // with a minus sign is reported as an unexpected argument; a lone "-" is never option-like.
    return argument.size() > 1 && argument[0] == '-' && !parse_double(argument);
}

// The deepest subcommand that the parse entered.
const CLI::App* deepest_parsed(const CLI::App& command) {
    const CLI::App* found = &command;
    // Follows the first entered subcommand at each level until a level has none; with no
    // subcommand entered this returns the command itself.
    for (;;) {
        const auto parsed = found->get_subcommands();
        if (parsed.empty())
            return found;
        found = parsed.front();
    }
}

} // namespace

namespace detail {

std::int64_t whole_number(const std::string& option, const std::string& text) {
    // An empty result means the text is not a whole number; the message names the option as
    // written, e.g. "--head takes a whole number, not 'x'".
    if (const auto value = parse_int(text))
        return *value;
    throw UsageError(option + " takes a whole number, not '" + text + "'");
}

double number(const std::string& option, const std::string& text) {
    // A text that parses to infinity or NaN is refused as well, with the same message.
    if (const auto value = parse_double(text); value && std::isfinite(*value))
        return *value;
    throw UsageError(option + " takes a number, not '" + text + "'");
}

std::string default_text(std::int64_t value) {
    return std::to_string(value);
}

std::string default_text(double value) {
    return format_double(value);
}

} // namespace detail

CommandLine::CommandLine(std::string program, std::string summary, std::string example)
    : program_(std::move(program)), app_(std::move(summary), program_) {
    app_.set_help_flag("-h,--help", "print this help");
    app_.footer(std::move(example));
    // Unknown options and surplus arguments stay as remaining arguments instead of throwing, so
    // parse can report them in its own words.
    app_.allow_extras();
    // The formatter captures this, so the CommandLine must stay at its address while the App can
    // print help; the deleted copy also removes the implicit move.
    app_.formatter(std::make_shared<CLI::FormatterLambda>(
        [this](const CLI::App* command, std::string, CLI::AppFormatMode) {
            return help(command);
        }));
}

CLI::App& CommandLine::add_subcommand(const std::string& name, const std::string& summary,
                                      const std::string& example) {
    CLI::App* command = app_.add_subcommand(name, summary);
    command->footer(example);
    // Subcommands keep extras too, so their leftovers reach parse through remaining(true).
    command->allow_extras();
    // The program's options may follow the subcommand's name.
    command->fallthrough();
    return *command;
}

void CommandLine::set_subcommand_heading(std::string heading, std::string noun) {
    heading_ = std::move(heading);
    noun_ = std::move(noun);
}

void CommandLine::set_usage(const CLI::App& command, std::string usage) {
    usages_[&command] = std::move(usage);
}

CLI::App* CommandLine::chosen() const {
    const auto parsed = app_.get_subcommands();
    // Only the first entered subcommand is reported.
    return parsed.empty() ? nullptr : parsed.front();
}

const CLI::App& CommandLine::command_or_chosen(const CLI::App* command) const {
    if (command)
        return *command;
    const CLI::App* given = chosen();
    return given ? *given : app_;
}

std::string CommandLine::usage_line(const CLI::App* command) const {
    const CLI::App& about = command_or_chosen(command);
    std::string head = "usage: " + program_;
    if (&about != &app_)
        head += " " + about.get_name();
    // A custom usage replaces the generated one, and only its first line goes here; help prints
    // the rest under it.
    if (const auto custom = usages_.find(&about); custom != usages_.end()) {
        const std::string& text = custom->second;
        const auto line_break = text.find('\n');
        return head + " " + text.substr(0, line_break);
    }
    std::string usage = head;
    const auto subcommands = every_subcommand(about);
    const auto options = about.get_options();
    // When the program declares anything besides help, it can also run without a subcommand, so
    // the placeholder is bracketed as "[SUBCOMMAND]"; otherwise it is bare.
    const bool has_own = std::any_of(options.begin(), options.end(), [&](const CLI::Option* o) {
        return o != about.get_help_ptr();
    });
    if (!subcommands.empty())
        usage += has_own ? " [" + placeholder(noun_) + "]" : " " + placeholder(noun_);
    // Required named options are spelled out, as in "--head N", while every optional one folds
    // into a single "[options]".
    for (const CLI::Option* option : options)
        if (option->nonpositional() && option->get_required())
            usage += " " + name_column(*option);
    if (std::any_of(options.begin(), options.end(), [&](const CLI::Option* o) {
            return o->nonpositional() && !o->get_required() && o != about.get_help_ptr();
        }))
        usage += " [options]";
    // Positionals follow in declaration order, bracketed when optional: "FILE..." or "[FILE...]".
    for (const CLI::Option* option : options) {
        if (!option->get_positional())
            continue;
        usage += " " +
                 (option->get_required() ? name_column(*option) : "[" + name_column(*option) + "]");
    }
    return usage;
}

std::string CommandLine::help(const CLI::App* command) const {
    const CLI::App& about = command_or_chosen(command);
    std::string out = usage_line(&about) + "\n";
    if (const auto custom = usages_.find(&about); custom != usages_.end()) {
        // The first line is already on the usage line; each further line is indented seven spaces,
        // the length of "usage: ", so it lines up beneath.
        std::istringstream more(custom->second);
        std::string line;
        std::getline(more, line);
        while (std::getline(more, line))
            out += std::string(7, ' ') + line + "\n";
    }
    if (!every_subcommand(about).empty())
        out += "       " + program_ + " [" + placeholder(noun_) + "] --help\n";
    // The summary is capitalised and gets a final period when missing: "six calibration files of
    // one head" becomes "Six calibration files of one head.".
    std::string summary = about.get_description();
    if (!summary.empty())
        summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    if (!summary.empty())
        out += "\n" + summary + (summary.back() == '.' ? "\n" : ".\n");

    std::vector<std::pair<std::string, std::string>> rows;
    for (const CLI::App* sub : every_subcommand(about))
        rows.emplace_back(sub->get_name(), sub->get_description());
    if (!rows.empty()) {
        out += "\n" + heading_ + ":\n";
        append_rows(out, rows);
    }
    rows.clear();
    for (const CLI::Option* option : about.get_options())
        if (option->get_positional())
            rows.emplace_back(name_column(*option), description_column(*option));
    if (!rows.empty()) {
        out += "\nArguments:\n";
        append_rows(out, rows);
    }
    rows.clear();
    std::vector<const CLI::Option*> options = about.get_options();
    // The program's own options come after a subcommand's, which may be given with them.
    std::vector<const CLI::Option*> inherited;
    // Only a subcommand's help lists the program's named options, leaving out the program's help
    // flag.
    if (&about != &app_)
        for (const CLI::Option* option : app_.get_options())
            if (option->nonpositional() && option != app_.get_help_ptr())
                inherited.push_back(option);
    std::vector<std::string> groups; // other than "Options", in order of declaration
    for (const CLI::Option* option : options) {
        if (!option->nonpositional() || option == about.get_help_ptr())
            continue;
        const std::string& group = option->get_group();
        // Options in the default group "Options" go into the main table; every other group is
        // noted once, in first-seen order, for its own table below.
        if (group == "Options")
            rows.emplace_back(name_column(*option), description_column(*option));
        else if (std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    }
    // Help goes last in the main table; when subcommands exist, its text notes that help after a
    // subcommand's name shows that subcommand's own options.
    if (about.get_help_ptr())
        rows.emplace_back(
            name_column(*about.get_help_ptr()),
            description_column(*about.get_help_ptr()) +
                (every_subcommand(about).empty() ? "" : " (after " + noun_ + ": its own options)"));
    if (!rows.empty()) {
        out += "\nOptions:\n";
        append_rows(out, rows);
    }
    for (const std::string& group : groups) {
        rows.clear();
        for (const CLI::Option* option : options)
            if (option->nonpositional() && option->get_group() == group)
                rows.emplace_back(name_column(*option), description_column(*option));
        out += "\n" + group + ":\n";
        append_rows(out, rows);
    }
    rows.clear();
    for (const CLI::Option* option : inherited)
        rows.emplace_back(name_column(*option), description_column(*option));
    if (!rows.empty()) {
        out += "\nOptions of " + program_ + ":\n";
        append_rows(out, rows);
    }
    const std::string example = about.get_footer();
    // The example is printed on its own line, indented two spaces.
    if (!example.empty())
        out += "\nExample:\n  " + example + "\n";
    return out;
}

int CommandLine::usage_error(const std::string& reason) const {
    // usage_line() without an argument describes the chosen subcommand when there is one, so
    // errors after parse are about the command actually given.
    std::cerr << usage_line() << "   (" << program_ << " --help for more)\n"
              << program_ << ": " << reason << "\n";
    return EXIT_USAGE;
}

std::string CommandLine::reason_of(const CLI::Error& error) const {
    const std::string text = error.what();
    const std::string kind = error.get_name();
    if (kind == "ArgumentMismatch") {
        // "--port: 1 required TEXT missing"
        return text.substr(0, text.find(':')) + " needs a value";
    }
    if (kind == "ConversionError") {
        // "Could not convert: --rate = abc"
        const std::string prefix = "Could not convert: ";
        const auto equals = text.find(" = ");
        // "Could not convert: --rate = abc" becomes "--rate takes another value, not 'abc'"; any
        // other shape falls through to CLI11's own text.
        if (text.rfind(prefix, 0) == 0 && equals != std::string::npos)
            return text.substr(prefix.size(), equals - prefix.size()) +
                   " takes another value, not '" + text.substr(equals + 3) + "'";
    }
    return text;
}

std::optional<int> CommandLine::parse(std::vector<std::string> arguments) {
    // CLI11 takes the arguments last first.
    std::reverse(arguments.begin(), arguments.end());
    try {
        app_.parse(arguments);
    } catch (const CLI::CallForHelp&) {
        std::cout << help(deepest_parsed(app_));
        return EXIT_OK;
    } catch (const CLI::Error& error) {
        return usage_error(reason_of(error));
    } catch (const UsageError& error) {
        return usage_error(error.what());
    }
    // Passing true also collects the leftovers of entered subcommands; only the first leftover is
    // reported.
    const std::vector<std::string> left = app_.remaining(true);
    if (left.empty())
        return std::nullopt;
    const std::string& first = left.front();
    if (is_option_like(first))
        return usage_error("unknown option " + first);
    // An unknown subcommand is named only when none was entered, subcommands exist and the program
    // has no positional that could have taken the word, e.g. "PROGRAM lam" with "lamp" declared
    // gives "unknown subcommand 'lam'".
    if (chosen() == nullptr && !every_subcommand(app_).empty() &&
        app_.get_options([](const CLI::Option* o) { return o->get_positional(); }).empty())
        return usage_error("unknown " + noun_ + " '" + first + "'");
    return usage_error("unexpected argument " + first);
}

std::optional<int> CommandLine::parse(int argc, const char* const* argv) {
    // Skips argv[0]; with argc 0 the minimum makes both ends argv, so the list is empty.
    return parse(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

std::optional<int> CommandLine::parse(int argc, char** argv) {
    return parse(argc, const_cast<const char* const*>(argv));
}

CLI::Option* repeated_option(CLI::App& command, const std::string& names,
                             std::vector<std::string>& target, const std::string& value_name,
                             const std::string& description) {
    // TakeAll keeps every occurrence in order, while expected(1) and allow_extra_args(false) make
    // each occurrence take exactly one value, so "--cal a b" leaves b as a leftover argument.
    return command.add_option(names, target, description)
        ->type_name(value_name)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->expected(1)
        ->allow_extra_args(false);
}

CLI::Option* flag(CLI::App& command, const std::string& names, bool& target,
                  const std::string& description) {
    return command.add_flag(names, target, description);
}

CLI::Option* argument(CLI::App& command, const std::string& name, std::string& target,
                      const std::string& description) {
    // An empty type name makes the help show only the argument's name.
    return command.add_option(name, target, description)->type_name("");
}

} // namespace selkora::cli
