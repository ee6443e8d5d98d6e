// The context a call enters with is the one its readers draw on: a reader that made a budget of its
// own again would pass where the call's is spent.
#include <gtest/gtest.h>

#include <string>

#include "base/call_context.h"
#include "base/file_io.h"
#include "format_table.h"

using namespace brevora;

TEST(CallContext, ReadersDrawOnTheOutputBudgetOfTheCall) {
    // Real documents of each format that reads through the call's budget.
    const char* files[] = {"odf/writer.odt",  "odf/impress.odp", "epub/pandoc3.epub", "xlsx/kinds.xlsx",
                           "xlsx/kinds.ods",  "xlsx/kinds.xls",  "docx/guide_pandoc.docx",
                           "pdf/business_letter.pdf"};
    const modes::ModeParams params = modes::parse("default", 3, 1, 3, 15);
    for (const std::string name : files) {
        auto bytes = read_whole_file(std::string(BREVORA_TEST_DATA) + "/" + name);
        ASSERT_TRUE(bytes) << name;
        const formats::Format* format = format_for_extension(formats::ext_of(name));
        ASSERT_NE(format, nullptr) << name;

        CallContext fresh(bytes->size());
        auto md = format->bytes.markdown(*bytes, name, fresh);
        ASSERT_TRUE(md) << name << ": " << md.error().message;
        EXPECT_GT(fresh.output.used(), 0u) << name << ": the Markdown was not counted against the call's budget";
        auto plain = format->bytes.markdown(*bytes, name);  // a caller without a context gets its own
        ASSERT_TRUE(plain) << name;
        EXPECT_EQ(*plain, *md) << name;

        CallContext spent(bytes->size());
        ASSERT_TRUE(spent.output.take(spent.output.limit()));
        auto over_md = format->bytes.markdown(*bytes, name, spent);
        ASSERT_FALSE(over_md) << name;
        EXPECT_EQ(over_md.error().message, spent.output.message()) << name;
        CallContext spent_chunks(bytes->size());
        ASSERT_TRUE(spent_chunks.output.take(spent_chunks.output.limit()));
        auto over_chunks = format->bytes.chunk(*bytes, name, params, spent_chunks);
        ASSERT_FALSE(over_chunks) << name;
        EXPECT_EQ(over_chunks.error().message, spent_chunks.output.message()) << name;
    }
}
