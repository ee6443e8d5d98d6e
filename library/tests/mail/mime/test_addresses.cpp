// Address lists: mailboxes, groups, quoting, comments, routes, unclosed brackets and quotes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {
namespace {

// "name|address" per entry, "-" for an absent side.
std::vector<std::string> flat(const std::vector<Address>& list) {
    std::vector<std::string> out;
    // An absent side prints as "-" while an empty string would print as nothing, so the expected
    // "Ann|-" for "Ann <>" requires the address to be absent, not merely empty.
    for (const auto& a : list) out.push_back(a.name.value_or("-") + "|" + a.address.value_or("-"));
    return out;
}

struct AddressCase {
    const char* what;
    std::string in;
    std::vector<std::string> out;
};

// Order matters in the expected lists, as whole vectors are compared. Commas split entries only
// outside quotes, comments and angles: "Ann <ann@x, bob@y" stays one entry, with the blank
// dropped, giving "Ann|ann@x,bob@y". In the UTF-8 names the \xB6 escape ends because "r" is no hex
// digit; a following a-f would be swallowed into it.
const AddressCase ADDRESSES[] = {
    {"bare", "a@b.c", {"-|a@b.c"}},
    {"name and angle", "Ann Lee <ann@x.org>", {"Ann Lee|ann@x.org"}},
    {"two", "a@x, Bob <b@y>", {"-|a@x", "Bob|b@y"}},
    {"quoted name with comma", "\"Lee, Ann\" <ann@x>", {"Lee, Ann|ann@x"}},
    {"quoted escapes", "\"A \\\"Q\\\" \\\\ B\" <q@x>", {"A \"Q\" \\ B|q@x"}},
    {"comment gives the name", "ann@x (Ann Lee)", {"Ann Lee|ann@x"}},
    {"nested comments", "ann@x (Ann (the (first)) Lee)", {"Ann (the (first)) Lee|ann@x"}},
    {"comment beside a phrase ignored", "Ann <ann@x> (work)", {"Ann|ann@x"}},
    {"group members in order, name dropped", "Team: a@x, B <b@y>;, c@z", {"-|a@x", "B|b@y", "-|c@z"}},
    {"empty group", "undisclosed-recipients:;", {}},
    {"route address", "<@relay1,@relay2:user@host>", {"-|user@host"}},
    {"blanks inside the angle", "X < a @ b >", {"X|a@b"}},
    {"empty angle keeps the name", "Ann <>", {"Ann|-"}},
    {"unclosed angle runs to the end", "Ann <ann@x, bob@y", {"Ann|ann@x,bob@y"}},
    {"unclosed quote runs to the end", "\"Ann <ann@x>, b@y", {"Ann <ann@x>, b@y|-"}},
    {"unclosed comment runs to the end", "a@x (Ann, b@y", {"Ann, b@y|a@x"}},
    {"phrase without address is a name", "John Smith", {"John Smith|-"}},
    {"empty entries skipped", ",, a@x ,", {"-|a@x"}},
    {"encoded word display name", "=?utf-8?q?J=C3=B6rg?= <j@x>", {"J\xC3\xB6rg|j@x"}},
    {"encoded word inside quotes", "\"=?utf-8?b?SsO2cmc=?=\" <j@x>", {"J\xC3\xB6rg|j@x"}},
    {"raw UTF-8 name", "J\xC3\xB6rg <j@x>", {"J\xC3\xB6rg|j@x"}},
    {"quoted local part", "\"a b\"@x", {"-|\"a b\"@x"}},
};

TEST(MimeAddresses, Table) {
    for (const auto& c : ADDRESSES) {
        // Names the failing row in the output, since every row reports from the same EXPECT line.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(flat(parse_address_list(c.in)), c.out);
    }
}

TEST(MimeAddresses, HeaderFields) {
    // The line starting with a blank continues To, so c@z belongs to the same list as b@y.
    auto mail = parse("From: A <a@x>\nTo: b@y,\n c@z\nCc: \nBcc: Grp: d@w;\n\n");
    ASSERT_TRUE(mail);
    // Refers into mail, which must outlive it.
    const Message& m = mail->root();
    EXPECT_EQ(flat(*addresses(m, Field::From)), std::vector<std::string>{"A|a@x"});
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(flat(*addresses(m, Field::To)), (std::vector<std::string>{"-|b@y", "-|c@z"}));
    ASSERT_TRUE(addresses(m, Field::Cc));  // present, empty
    EXPECT_TRUE(addresses(m, Field::Cc)->empty());
    EXPECT_EQ(flat(*addresses(m, Field::Bcc)), std::vector<std::string>{"-|d@w"});
    EXPECT_FALSE(parse("Subject: s\n\n")->root().field(Field::To));
    // A missing field gives no list at all, unlike the blank Cc above, which gives an empty one.
    EXPECT_FALSE(addresses(parse("Subject: s\n\n")->root(), Field::To));
}

}  // namespace
}  // namespace brevora::mail::mime
