// The one walk over a command line that every parser of the tool makes, case by case in both
// styles: what is an option, where its value comes from, and what is left as a positional.
#include <gtest/gtest.h>

#include "OptionWalker.h"

namespace invoiceprint {
namespace {

// The walk as text: "[--name=VALUE]" for a value taken, "[--name?]" for a value missing,
// "[--name]" for a flag, "[--name!]" for a flag given an inline value, and a positional as it is.
std::string Walk(const std::vector<std::string> &args, OptionStyle style) {
    const std::vector<CommandOption> options = {{"--template", true, ""}, {"--json", false, ""}, {"-3", true, ""}};
    OptionWalker walker(args, style);
    std::string text;
    while (walker.Next()) {
        const CommandOption *option = FindOption(options, walker.Name());
        std::string value;
        if (!walker.IsOption()) {
            text += walker.Name();
        } else if (option == nullptr || !option->takesValue) {
            text += "[" + walker.Name() + (walker.HasInlineValue() ? "!]" : "]");
        } else {
            text += "[" + walker.Name() + (walker.TakeValue(&value) ? "=" + value + "]" : "?]");
        }
        text += " ";
    }
    return text;
}

TEST(OptionWalker, SplitsOptionsValuesAndPositionals) {
    struct Case {
        std::vector<std::string> args;
        OptionStyle style;
        const char *walk;
    };
    const OptionStyle tool = OptionStyle::Tool, command = OptionStyle::Command;
    const std::vector<Case> cases = {
        {{"print", "--template", "t.ini", "a.json"}, tool, "print [--template=t.ini] a.json "},
        {{"--template=a=b", "--template="}, tool, "[--template=a=b] [--template=] "},
        // The next argument is the value whatever it looks like.
        {{"--template", "--json"}, tool, "[--template=--json] "},
        {{"a", "--template"}, tool, "a [--template?] "},
        {{"--json", "--json=1"}, tool, "[--json] [--json!] "},
        {{"-3", "-", "--", "--json", "--", "-x"}, tool, "-3 - --json -- -x "},
        {{"-h=1", "-x"}, tool, "[-h!] [-x] "},
        // A command's own line: "-3" and "--" are options, "=" is split only after "--".
        {{"-3", "4", "--", "-x=1", "a=b", "-"}, command, "[-3=4] [--] [-x=1] a=b - "},
        {{"--json=", "--template=v", "--template"}, command, "[--json!] [--template=v] [--template?] "},
        {{}, tool, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Walk(c.args, c.style), c.walk) << (c.args.empty() ? "" : c.args[0]);
    }
}

TEST(OptionWalker, HeadingsAreNoOption) {
    const std::vector<CommandOption> options = {{"", false, "Status:\n"}, {"--pty", false, "  --pty\n"}};
    EXPECT_EQ(FindOption(options, ""), nullptr);
    EXPECT_EQ(FindOption(options, "--pty"), &options[1]);
    EXPECT_EQ(FindOption(options, "--pt"), nullptr);
}

}  // namespace
}  // namespace invoiceprint
