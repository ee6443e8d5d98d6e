// The e-mail reader's own rules: rendering, picture names, mailbox splitting, message numbers and
// the load's choice between a message and a mailbox.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/mail/mail.h"
#include "formats/mail/extract.h"
#include "formats/mail/mbox.h"
#include "codecs/image_naming.h"
#include "text/blocks/markdown/block_parser.h"

namespace ex = brevora::mail::extract;
namespace mbox = brevora::mail::mbox;
using brevora::mail::message_number_of;

namespace {

// Checks the mail reader above the MIME level, from rendering one message as Markdown to finding
// message headings in a whole mailbox. The first tests call small helpers with fixed inputs: the
// renderer, type and readability rules, picture names and message numbers. The later ones follow a
// mailbox through its stages: split_mbox cuts the raw bytes, load_bytes picks message or mailbox
// from the name, and section_starts maps each message to the block number of its heading. For that
// last step a load is built by hand, and the answers are compared with a parse of the whole text.
TEST(EmlRender, WorkedExample) {
    ex::EmlDocument d;
    d.subject = "Report";
    d.from = "Ann";
    d.to = {"Bob", "Cy"};
    d.body = "Hi there";
    d.attachments.push_back({std::nullopt, "text/plain", "x"});
    // The two blanks after "Ann" are a Markdown hard line break. The last header line has none,
    // since an empty line follows it.
    EXPECT_EQ(ex::document_to_markdown(d, 1),
              "# Report\n\n**From:** Ann  \n**To:** Bob, Cy\n\nHi there\n\n## Attachments\n\n- (unnamed) (text/plain)\n\nx");
    // The heading level is clamped to 1 to 6, so 0 gives one mark and 9 gives six.
    EXPECT_EQ(ex::document_to_markdown(d, 0).substr(0, 2), "# ");
    EXPECT_EQ(ex::document_to_markdown(d, 9).substr(0, 7), "###### ");
    // Without subject, headers and body the output starts directly with the attachment heading. An
    // absent content type also drops its parentheses.
    ex::EmlDocument bare;
    bare.attachments.push_back({"n.bin", std::nullopt, std::nullopt});
    bare.attachments.push_back({std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(ex::document_to_markdown(bare, 1), "## Attachments\n\n- n.bin\n- (unnamed)");
    EXPECT_EQ(ex::document_to_markdown(ex::EmlDocument{}, 1), "");
}

TEST(EmlRules, SmallHelpers) {
    struct Ext {
        std::optional<std::string_view> ct;
        std::string_view ext;
    };
    // The type is compared exactly, so "image/PNG" falls back to ".bin" although "image/x-png" and
    // "image/jpg" are accepted as aliases.
    for (const auto& c : std::vector<Ext>{{std::nullopt, ".bin"},
                                          {"image/x-png", ".png"},
                                          {"image/jpg", ".jpg"},
                                          {"image/svg+xml", ".bin"},
                                          {"image/PNG", ".bin"},
                                          {"image/bmp", ".bmp"},
                                          {"image/webp", ".webp"}})
        EXPECT_EQ(ex::image_ext(c.ct), c.ext) << (c.ct ? *c.ct : "none");
    // Unlike the picture types above, this check ignores case.
    EXPECT_TRUE(ex::is_non_prose_text("Text/CSS"));
    EXPECT_FALSE(ex::is_non_prose_text(std::nullopt));
    EXPECT_FALSE(ex::is_non_prose_text("text/plain"));
    // Empty text gives 0, so the ratio does not divide by a length of zero.
    EXPECT_EQ(ex::replacement_ratio(""), 0.0f);
    // The ratio counts characters, not bytes: the three-byte U+FFFD is one of two characters,
    // hence 0.5.
    EXPECT_EQ(ex::replacement_ratio("a\xEF\xBF\xBD"), 0.5f);
    EXPECT_EQ(ex::readable_attachment_text("  ok\t\n"), "ok");
    // The explicit length keeps the NUL in the string; a plain literal would end there and test
    // just "a".
    EXPECT_EQ(ex::readable_attachment_text(std::string("a\0b", 3)), std::nullopt);
    EXPECT_EQ(ex::readable_attachment_text(" \n "), std::nullopt);
    // 20 characters: one control (VT) is readable, two (VT, FF) are not.
    const std::string one = "aaaaaaaaa\x0b" + std::string(10, 'a');
    EXPECT_EQ(ex::readable_attachment_text(one), one);
    // Two controls in 20 characters are 10 percent and refused, while one, 5 percent, passes
    // above. The literal stops after the escapes because "a" is a hex digit and would be read as
    // part of them.
    EXPECT_EQ(ex::readable_attachment_text("aaaaaaaaa\x0b\x0c" + std::string(9, 'a')), std::nullopt);
}

TEST(EmlPictureNames, BaseNamesOrGenerated) {
    using brevora::image_naming::attachment_base_name;
    struct Case {
        std::optional<std::string_view> in;
        std::optional<std::string> out;
    };
    // Both kinds of slash separate directories. What is left counts as no name when, once trimmed,
    // it is empty, "." or "..", as with "a/ . ".
    for (const auto& c : std::vector<Case>{{std::nullopt, std::nullopt},
                                           {"", std::nullopt},
                                           {"   ", std::nullopt},
                                           {"a.png", "a.png"},
                                           {"../../x.png", "x.png"},
                                           {"C:\\dir\\y.jpg", "y.jpg"},
                                           {"dir/", std::nullopt},
                                           {"dir/..", std::nullopt},
                                           {".", std::nullopt},
                                           {"a/ . ", std::nullopt}})
        EXPECT_EQ(attachment_base_name(c.in), c.out) << (c.in ? *c.in : "none");
}

TEST(EmlMessageNumber, Rules) {
    struct Case {
        std::string_view text;
        std::optional<uint64_t> n;
    };
    // The prefix is matched with its case; blanks around the number and one plus sign are allowed.
    // The largest 64-bit value is accepted, and one more gives nothing instead of wrapping to 0.
    for (const auto& c : std::vector<Case>{{"Message 7", 7},
                                           {"Message  +12 ", 12},
                                           {"Message 18446744073709551615", UINT64_MAX},
                                           {"Message 18446744073709551616", std::nullopt},
                                           {"message 7", std::nullopt},
                                           {"Message 7a", std::nullopt},
                                           {"Message +", std::nullopt},
                                           {"Message -1", std::nullopt},
                                           {"## Message 7", std::nullopt}})
        EXPECT_EQ(message_number_of(c.text), c.n) << c.text;
}

std::vector<std::string> split(std::string_view data) {
    std::vector<std::string> out;
    // Each piece is copied into a string of its own, so the result does not depend on the pieces
    // staying alive.
    for (const auto& p : mbox::split_mbox(data)) out.emplace_back(p.bytes());
    return out;
}

TEST(EmlMbox, Split) {
    const std::string sep = "From a Tue Mar  4 10:00:00 2025\n";
    struct Case {
        std::string data;
        std::vector<std::string> messages;
    };
    // One ">" is taken off ">From " and ">>From ", but ">Fromage" stays because no blank follows
    // "From". Two separators in a row make no empty message, while text before the first separator
    // is a message of its own. "From here on" stays body text even though a header-like line
    // follows it.
    const std::vector<Case> cases = {
        {"", {}},
        {sep, {}},
        {sep + "A: 1\n\nx", {"A: 1\n\nx"}},
        {sep + "A: 1\n\nFrom here on\nB: 2\n", {"A: 1\n\nFrom here on\nB: 2\n"}},
        {sep + "A: 1\n\nx\n" + sep + "B: 2\n", {"A: 1\n\nx\n", "B: 2\n"}},
        // A whole envelope line starts a message though no header line follows it; a looser
        // "From " line needs one.
        {sep + "A: 1\n\nx\n" + sep + " B: 2\n", {"A: 1\n\nx\n", " B: 2\n"}},
        {sep + "A: 1\n\nx\nFrom a yesterday at 10:00\n B: 2\n", {"A: 1\n\nx\nFrom a yesterday at 10:00\n B: 2\n"}},
        {sep + "A: 1\n\nx\nFrom a Tue Mar  4 10:00\n B: 2\n", {"A: 1\n\nx\nFrom a Tue Mar  4 10:00\n B: 2\n"}},
        {"A: 1\n\nx\nFrom -\nB: 2\n", {"A: 1\n\nx\n", "B: 2\n"}},
        {"\n" + sep + "B: 2\n", {"\n", "B: 2\n"}},
        {sep + ">From a\n>>From b\n>Fromage\nFrom c\n", {"From a\n>From b\n>Fromage\nFrom c\n"}},
        {sep + "x\n" + sep + sep + "B: 2\n", {"x\n", "B: 2\n"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.data), c.messages) << c.data;
}

TEST(EmlLoad, NameChoosesMessageOrMailbox) {
    const std::string data = "From a 1:2\nSubject: s\n\nbody\n";
    // The bytes start with a "From " line each time, so the name alone decides. Only the last
    // extension counts, which makes "x.mbox.eml" a single message.
    for (std::string_view name : {"x.txt", "", "x.eml", "x.mbox.eml"}) {
        auto l = brevora::mail::load_bytes(data, name);
        ASSERT_TRUE(l.ok()) << name;
        EXPECT_EQ(l->loaded.document_metadata["source_type"], "eml") << name;
        EXPECT_TRUE(l->messages.empty());
    }
    // The extension is matched without regard to case.
    auto box = brevora::mail::load_bytes(data, "Box.Mbox");
    ASSERT_TRUE(box.ok());
    EXPECT_EQ(box->loaded.document_metadata["source_type"], "mbox");
    ASSERT_EQ(box->messages.size(), 1u);
    // Block 0 is the mailbox title, so the first message heading is block 1.
    EXPECT_EQ(brevora::mail::section_starts(*box).at(0), std::optional<uint64_t>(1));
    // Loading by path is stricter than loading bytes: "x.txt" was read as a message above, but a
    // .txt path is refused.
    auto bad = brevora::mail::load("mail.txt");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message, "Expected .eml or .mbox file path, got: mail.txt");
}

// A load built by hand: the title, then each section as the mailbox reader lays it out.
brevora::mail::EmlLoad mailbox_of(const std::vector<std::string>& sections) {
    brevora::mail::EmlLoad load;
    std::string& text = load.loaded.text;
    text = "# Mailbox \u2014 n messages\n\n";
    for (size_t i = 0; i < sections.size(); ++i) {
        // The offset is taken before the section is appended, so it points at the section's first
        // byte.
        load.section_offsets.push_back(text.size());
        text += sections[i];
        brevora::mail::MboxMessageInfo info;
        // Message numbers start at 1, matching the "## Message 1" headings.
        info.message_index = i + 1;
        load.messages.push_back(std::move(info));
    }
    return load;
}

TEST(EmlLoad, SectionStartsAreTheWholeTextsHeadingBlocks) {
    using Starts = std::vector<std::optional<uint64_t>>;
    struct Case {
        const char* what;
        std::vector<std::string> sections;
        Starts starts;
    };
    // Block 0 is the title in each case. In the open fence case, block 1 is the first heading, 2
    // the code that swallows the second heading, 3 the paragraph "y" and 4 the third heading. A
    // comment makes no block, so in the comment case the third heading is already block 2.
    const std::vector<Case> cases = {
        {"plain", {"## Message 1\n\none\n\n", "## Message 2\n\n- a\n- b\n\n", "## Message 3\n\nthree"}, {1, 3, 5}},
        {"a body's own heading of a later message",
         {"## Message 1\n\n## Message 2\n\nfake\n\n", "## Message 2\n\ntwo\n\n"}, {1, 4}},
        // A fence left open swallows the next heading and closes in that message's body: the
        // message after it still opens where the whole text's parse has its heading.
        {"an open fence",
         {"## Message 1\n\n```\ncode\n\n", "## Message 2\n\nx\n\n```\n\ny\n\n", "## Message 3\n\nz"},
         {1, std::nullopt, 4}},
        {"a fence never closed", {"## Message 1\n\n```\n\n", "## Message 2\n\n", "## Message 3\n\nz"},
         {1, std::nullopt, std::nullopt}},
        {"an open comment", {"## Message 1\n\n<!-- c\n\n", "## Message 2\n\n-->\n\n", "## Message 3\n\nz"},
         {1, std::nullopt, 2}},
        {"a section not opening with its heading", {"## Message 1\n\n", "x\n## Message 2\n\n", "## Message 3"}, {1, std::nullopt, 4}},
    };
    for (const Case& c : cases) {
        const auto load = mailbox_of(c.sections);
        // Parsing the whole text gives an independent reference: the numbers must point at the
        // real heading blocks, besides matching the table.
        const auto blocks = brevora::text::markdown::parse_blocks_from(load.loaded.text, 0);
        const Starts starts = brevora::mail::section_starts(load);
        EXPECT_EQ(starts, c.starts) << c.what;
        for (size_t i = 0; i < starts.size(); ++i) {
            // A message whose heading was swallowed, or does not open its section, has no block to
            // look up.
            if (!starts[i]) continue;
            ASSERT_LT(*starts[i], blocks.size()) << c.what;
            EXPECT_EQ(blocks[*starts[i]].text, "## Message " + std::to_string(i + 1)) << c.what;
        }
    }
}

}  // namespace
