// Inputs built to hurt: enormous lines, deep nesting, unclosed constructs, broken encodings.
// Each must finish quickly with a sound result.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/work_meter.h"
#include "formats/md/md.h"

namespace md = brevora::md;

// Builds documents that would punish a parser that rescans its input or recurses too deeply, and
// runs each through default chunking. Cost is measured in counted steps rather than seconds, so
// the limit does not depend on the speed of the machine. Each result must also be a success, and
// the larger inputs must yield some text.
TEST(MdHostileInput, FinishesQuicklyWithoutCrashing) {
    struct Case {
        const char* name;
        std::string doc;
    };
    std::string nested_list;
    // Indentation climbs from 0 to 199 spaces and then drops back to 0, a hundred times over, so
    // nesting is both built up and abandoned all at once.
    for (int i = 0; i < 20000; ++i) nested_list += std::string(i % 200, ' ') + "- item " + std::to_string(i) + "\n";
    std::string one_line;
    while (one_line.size() < 3'000'000) one_line += "averyveryverylongwordwithoutanybreak";
    std::string one_line_links;
    while (one_line_links.size() < 1'000'000) one_line_links += "[[**__~~`<a ![x](";
    std::string deep_quotes = std::string(100000, '>') + " text";
    std::string fences;
    // Each fence line in turn opens or closes a block, giving 25000 empty code blocks.
    for (int i = 0; i < 50000; ++i) fences += "```\n\n";
    std::string table;
    for (int i = 0; i < 20000; ++i) table += "| a | b |\n";
    const Case cases[] = {
        {"nested list", nested_list},
        {"one enormous line without spaces", one_line},
        {"one line of openers", one_line_links},
        {"deep block quotes", deep_quotes},
        {"alternating fences", fences},
        {"unclosed fence", "```\n" + one_line},
        {"long pipe table", table},
        {"broken bytes", std::string("\xff\xfe\xfd\xc0\x80\n\n# \xe2\x82\n\n- \xf0\x9f\n")},
    };
    for (const auto& k : cases) {
        // The counter keeps running across calls, so only the difference belongs to this document.
        const uint64_t before = brevora::work_meter::steps();
        auto r = md::FORMAT.bytes.chunk(k.doc, "", brevora::modes::parse("default", 3, 1, 3, 15));
        const uint64_t steps = brevora::work_meter::steps() - before;
        EXPECT_TRUE(r.ok()) << k.name;
        // The searches a hostile line could make quadratic stay within a few readings of the input.
        EXPECT_LE(steps, 32 * k.doc.size()) << k.name;
        size_t total = 0;
        for (const auto& c : *r) total += c.content.size();
        // Leaves out the short broken-bytes case, for which no amount of text is promised.
        if (k.doc.size() > 1000) {
            EXPECT_GT(total, 0u) << k.name;
        }
    }
}
