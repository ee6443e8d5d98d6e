/*
 * Turns one mail format's entry points into Python functions: the plain calls go through the
 * common scheme, and the two picture functions are defined here with bodies that run the entry
 * point on each call. With format "eml" the names become chunk_eml_with_images and
 * eml_to_markdown_with_images.
 */
#include "mail_family.h"

#include <string>

#include "call.h"

namespace brevora::py {

bool register_mail_chunkers(Registrar& r, std::string_view format, const MailEntryPoints& e) {
    return register_scheme(r, format, e.chunk, e.to_markdown, e.stream);
}

bool register_mail_pictures(Registrar& r, std::string_view format, const MailEntryPoints& e) {
    const std::string f(format);
    FunctionDef chunks;
    chunks.name = "chunk_" + f + "_with_images";
    // rows_per_chunk and max_chunk_chars are checked like the other sizes and then not used.
    chunks.params = {{"file_path", ArgKind::Str},           {"mode", ArgKind::Str},
                     {"rows_per_chunk", ArgKind::U64},      {"window_size", ArgKind::U64},
                     {"overlap", ArgKind::U64},             {"sentences_per_chunk", ArgKind::U64},
                     {"paragraphs_per_page", ArgKind::U64}, {"max_chunk_chars", ArgKind::U64}};
    // Copied out of e, because the body runs on later Python calls, when the struct behind the
    // reference may be gone.
    auto chunk_with_images = e.chunk_with_images;
    chunks.body = [chunk_with_images](Args& a) -> PyObject* {
        return run_with_images(
            [&] { return chunk_with_images(a.str(0), sheet_style_mode_params(a)); });
    };
    FunctionDef markdown;
    markdown.name = f + "_to_markdown_with_images";
    markdown.params = {{"file_path", ArgKind::Str}};
    auto to_markdown_with_images = e.to_markdown_with_images;
    markdown.body = [to_markdown_with_images](Args& a) -> PyObject* {
        return run_markdown_with_images([&] { return to_markdown_with_images(a.str(0)); });
    };
    // The chunker goes first; if adding it fails, the markdown function is not added.
    return r.add_function(std::move(chunks)) && r.add_function(std::move(markdown));
}

}  // namespace brevora::py
