// Hostile sizes and shapes: the caps hold, nothing recurses, and time stays linear.
#include <gtest/gtest.h>

#include <string>

#include "base/core_limits.h"
#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// Builds inputs that repeat, nest or stretch one construct up to millions of times and checks what
// is left once the caps in limits apply. Passing a cap does not make parse fail: the surplus stays
// as the content of a part or is dropped, and the rest of the message is still read. The tests
// hold no timer, so recursion or quadratic work would show as a crash or a very long run, not as a
// failed check.
size_t count_kind(const Message& m, BodyKind k) {
    size_t n = 0;
    for (const Part& p : m.parts) n += p.kind == k;
    return n;
}

TEST(MimeHostile, HundredThousandNestedMultiparts) {
    std::string raw;
    // Each level has its own boundary, so no delimiter can be taken for one of an outer level.
    // None is ever closed, and all levels end with the input.
    for (int i = 0; i < 100000; ++i)
        raw += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n--b" + std::to_string(i) + "\n";
    raw += "\nleaf\n";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    const Message& m = mail->root();
    // Levels 0 to 63 are opened; the multipart at level 64 stays a binary leaf of its type.
    EXPECT_EQ(count_kind(m, BodyKind::Multipart), limits::MIME_MAX_DEPTH);
    // The tree is a single chain with one part for each level, so the unopened leaf has the index
    // MIME_MAX_DEPTH and its parent the index just before it.
    ASSERT_EQ(m.parts.size(), limits::MIME_MAX_DEPTH + 1);
    const Part& last = m.parts.back();
    EXPECT_EQ(last.kind, BodyKind::Binary);
    EXPECT_EQ(last.content_type->type, "multipart");
    EXPECT_EQ(last.parent, limits::MIME_MAX_DEPTH - 1);
    // The unopened multipart is listed as an attachment, so it can still be found there; the list
    // holds indexes into parts.
    EXPECT_EQ(m.attachments, std::vector<size_t>{limits::MIME_MAX_DEPTH});
}

TEST(MimeHostile, HundredThousandNestedMessages) {
    std::string raw;
    // Every level carries its own number as the subject, so the message where the walk below stops
    // names its own depth.
    for (int i = 0; i < 100000; ++i) raw += "Subject: " + std::to_string(i) + "\nContent-Type: message/rfc822\n\n";
    raw += "Subject: last\n\nbody\n";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    const Message* m = &mail->root();
    size_t depth = 0;
    // The walk relies on each opened message having at least one part, and it reads the message
    // pointer only when the kind is Message.
    while (m->parts[0].kind == BodyKind::Message) {
        m = m->parts[0].message;
        ++depth;
    }
    EXPECT_EQ(depth, limits::MIME_MAX_DEPTH);
    EXPECT_EQ(subject(*m), std::to_string(limits::MIME_MAX_DEPTH));
    EXPECT_EQ(m->parts[0].kind, BodyKind::Binary);  // the message at the cap is not opened
}

TEST(MimeHostile, NestedMessagesInBase64StayBounded) {
    // Each level base64-encodes the next; the cap stops the decoding chain too.
    std::string inner = "Subject: core\n\nx\n";
    static constexpr char ALPHA[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto b64 = [&](const std::string& s) {
        std::string out;
        size_t i = 0;
        // Written as i + 2 < size because size - 2 would wrap around for strings shorter than two
        // bytes.
        for (; i + 2 < s.size(); i += 3) {
            // The casts matter: a negative char would be sign-extended and overwrite the bits of
            // the bytes beside it.
            unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8 | (unsigned char)s[i + 2];
            for (int k = 18; k >= 0; k -= 6) out += ALPHA[(v >> k) & 63];
        }
        // Here i stands on the first byte not yet encoded. One byte left gives two characters and
        // two "=", two bytes give three characters and one "=", and none left adds nothing.
        if (i + 1 == s.size()) {
            unsigned v = (unsigned char)s[i] << 16;
            out += std::string{ALPHA[v >> 18], ALPHA[(v >> 12) & 63], '=', '='};
        } else if (i + 2 == s.size()) {
            unsigned v = (unsigned char)s[i] << 16 | (unsigned char)s[i + 1] << 8;
            out += std::string{ALPHA[v >> 18], ALPHA[(v >> 12) & 63], ALPHA[(v >> 6) & 63], '='};
        }
        return out;
    };
    // Wraps from the inside out, so "core" ends up below eight encoded messages, few enough for
    // all of them to be opened. Base64 grows the text by a third each time, about tenfold over
    // eight rounds.
    for (int i = 0; i < 8; ++i)
        inner = "Content-Type: message/rfc822\nContent-Transfer-Encoding: base64\n\n" + b64(inner) + "\n";
    auto mail = parse(inner);
    ASSERT_TRUE(mail);
    const Message* m = &mail->root();
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(m->parts[0].kind, BodyKind::Message);
        m = m->parts[0].message;
    }
    EXPECT_EQ(subject(*m), "core");
}

TEST(MimeHostile, TenMillionEmptyParts) {
    std::string raw = "Content-Type: multipart/mixed; boundary=b\n\n";
    // Each "--b\n" is 4 bytes, which makes 40000000 for the ten million lines.
    raw.reserve(raw.size() + 40000000);
    for (int i = 0; i < 10000000; ++i) raw += "--b\n";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    const Message& m = mail->root();
    // The root multipart takes one place itself, so MIME_MAX_PARTS - 1 delimiters open a part.
    // Each line after those adds its 4 bytes to the last part.
    ASSERT_EQ(m.parts.size(), limits::MIME_MAX_PARTS);
    // Later delimiters are not split: the last part holds them as text.
    EXPECT_EQ(m.parts.back().content.size(), (10000000 - (limits::MIME_MAX_PARTS - 1)) * 4);
}

TEST(MimeHostile, PartsCapCountsNestedMessages) {
    std::string raw = "Content-Type: multipart/mixed; boundary=b\n\n";
    // Every child needs two places, one for the message part and one for the text part inside it.
    // A cap counted for each message apart would let the total rise above the limit.
    for (size_t i = 0; i < limits::MIME_MAX_PARTS + 10; ++i) raw += "--b\nContent-Type: message/rfc822\n\nS: x\n\ny\n";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    size_t total = 0;
    for (const Part& p : mail->root().parts) {
        ++total;
        // One level down is enough, since the nested messages here hold only text.
        if (p.message) total += p.message->parts.size();
    }
    EXPECT_LE(total, limits::MIME_MAX_PARTS);
}

TEST(MimeHostile, HugeHeaderLine) {
    std::string raw = "Subject: ";
    // 100 << 20 is 104857600 bytes, and the subject must come back whole: header lines are not cut
    // at a length.
    raw.append(size_t{100} << 20, 'x');
    raw += "\n\nbody";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    EXPECT_EQ(subject(mail->root())->size(), size_t{100} << 20);
    EXPECT_EQ(mail->root().parts[0].content, "body");
}

TEST(MimeHostile, TenMillionHeaderLines) {
    std::string raw;
    raw.reserve(size_t{10000000} * 6 + 32);
    raw += "Subject: s\n";
    // Even lines are X fields and odd lines continue them. The line right after Subject is a
    // field, so none of the folds belongs to the subject, which stays "s".
    for (int i = 0; i < 10000000; ++i) raw += (i % 2) ? " c\n" : "X: y\n";
    raw += "\nbody";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    EXPECT_EQ(subject(mail->root()), "s");
    EXPECT_EQ(mail->root().parts[0].content, "body");
}

TEST(MimeHostile, MillionAddresses) {
    std::string value;
    value.reserve(12000000);
    // The parentheses stand inside quotes and are part of the name, not a comment. The comma after
    // the last address must not add an empty entry.
    for (int i = 0; i < 1000000; ++i) value += "\"N (x)\" <a@b>, ";
    EXPECT_EQ(parse_address_list(value).size(), 1000000u);
}

TEST(MimeHostile, DeepComments) {
    // The comment closes properly after a million levels, so the parser has to find its exact end
    // to read the second address.
    std::string value = "a@b " + std::string(1000000, '(') + "x" + std::string(1000000, ')') + ", c@d";
    auto list = parse_address_list(value);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].address, "c@d");
    // Here the comment never closes and swallows the time, which leaves no valid date.
    EXPECT_EQ(parse_date("1 Jan 2003 " + std::string(1000000, '(') + " 00:00 +0000"), std::nullopt);
}

TEST(MimeHostile, ManyContinuationSegments) {
    std::string value = "a/b";
    // The numbers 0 to 1999 come round 50 times. Repeats add nothing and numbers beyond the cap
    // are dropped, so one "x" is left for each permitted segment.
    for (int i = 0; i < 100000; ++i) value += "; n*" + std::to_string(i % 2000) + "=x";
    ContentType ct = parse_content_type(value);
    EXPECT_EQ(ct.params.get("n")->size(), limits::MIME_MAX_PARAM_SEGMENTS);

    // Many names, each with one high segment number: no table per number.
    value = "a/b";
    for (int i = 0; i < 200000; ++i) value += "; n" + std::to_string(i) + "*999=x";
    ct = parse_content_type(value);
    EXPECT_EQ(ct.params.items.size(), 200000u);
    EXPECT_EQ(ct.params.get("n7"), "x");
}

TEST(MimeHostile, ManyDashLinesAgainstDeepBoundaries) {
    // Every line starts "--" and is compared with every open boundary, each compare bounded by
    // the line: the work stays within the depth cap times the input.
    std::string raw;
    // The boundaries differ only in their last digits, and the one ending in 1 is a prefix of the
    // one ending in 10, so a delimiter has to be compared to its end.
    for (int i = 0; i < 64; ++i)
        raw += "Content-Type: multipart/mixed; boundary=" + std::string(1000, 'b') + std::to_string(i) + "\n\n--" +
               std::string(1000, 'b') + std::to_string(i) + "\n";
    // Twenty letters are the beginning of every open boundary but equal to none. The lines
    // therefore stay text in the innermost leaf, and the count is 64 multiparts plus that leaf.
    for (int i = 0; i < 200000; ++i) raw += "--" + std::string(20, 'b') + "\n";
    auto mail = parse(raw);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->root().parts.size(), 65u);
}

}  // namespace
}  // namespace brevora::mail::mime
