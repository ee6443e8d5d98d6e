// What every spreadsheet fuzz target runs on a workbook: the row mode and the Markdown, with and
// without pictures, checked for valid UTF-8 output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/spreadsheet/to_markdown.h"
#include "formats/spreadsheet/spreadsheet.h"
#include "codecs/encoding/encoding.h"

namespace brevora::fuzz {

// A conversion that returns a failure is accepted silently; only a result that comes back with
// invalid UTF-8 aborts, which is how the fuzzer registers a finding. Each conversion starts again
// from the same bytes, so one failing does not stop the others.
inline void check_workbook(std::string_view bytes, std::string_view ext) {
    for (bool headers : {true, false}) {
        spreadsheet::Options rows;
        // Two rows to a chunk lets even a sheet of a few rows cross a chunk boundary.
        rows.rows_per_chunk = 2;
        rows.sheets.include_headers = headers;
        // Tied to the opposite of headers, so two passes switch both options instead of running
        // all four combinations.
        rows.sheets.skip_empty_rows = !headers;
        auto r = spreadsheet::chunk_from_bytes(bytes, ext, rows);
        if (r)
            for (const Chunk& c : *r)
                if (!encoding::is_valid_utf8(c.content)) {
                    std::fprintf(stderr, "xlsx fuzz: chunk is not valid UTF-8\n");
                    std::abort();
                }
    }
    auto md = spreadsheet::to_markdown::to_markdown(bytes, ext);
    if (md && !encoding::is_valid_utf8(*md)) {
        std::fprintf(stderr, "xlsx fuzz: Markdown is not valid UTF-8\n");
        std::abort();
    }
    spreadsheet::Options pictures;
    pictures.rows_per_chunk = 2;
    // The alt_text tests must keep their order: the const operator[] may not be given a missing
    // key, and get_ref throws on a value that is not a string.
    if (auto pics = spreadsheet::chunk_with_images_from_bytes(bytes, ext, pictures))
        for (const Chunk& c : pics->chunks)
            if (!encoding::is_valid_utf8(c.content) ||
                (c.metadata.contains("alt_text") && c.metadata["alt_text"].is_string() &&
                 !encoding::is_valid_utf8(c.metadata["alt_text"].get_ref<const std::string&>()))) {
                std::fprintf(stderr, "xlsx fuzz: picture chunk is not valid UTF-8\n");
                std::abort();
            }
    auto md_pics = spreadsheet::to_markdown::to_markdown_with_images(bytes, ext);
    if (md_pics && !encoding::is_valid_utf8(md_pics->markdown)) {
        std::fprintf(stderr, "xlsx fuzz: Markdown with pictures is not valid UTF-8\n");
        std::abort();
    }
}

}  // namespace brevora::fuzz
