// The e-mail function family, one code over a format's entry points: the common scheme (six mode
// chunkers, {f}_to_markdown, stream_{f}_chunks), then chunk_{f}_with_images and
// {f}_to_markdown_with_images.
#pragma once

#include <string_view>

#include "scheme.h"

namespace brevora::py {

using PathChunkerWithImages = PathPictureChunker;
using PathMarkdownWithImages = PathPictureMarkdown;

struct MailEntryPoints {
    PathChunker chunk;
    PathMarkdown to_markdown;
    PathChunker stream;
    PathChunkerWithImages chunk_with_images;
    PathMarkdownWithImages to_markdown_with_images;
};

bool register_mail_chunkers(Registrar& r, std::string_view format, const MailEntryPoints& e);

// chunk_{f}_with_images(file_path, mode, rows_per_chunk, window_size, overlap, sentences_per_chunk,
// paragraphs_per_page, max_chunk_chars) and {f}_to_markdown_with_images(file_path).
bool register_mail_pictures(Registrar& r, std::string_view format, const MailEntryPoints& e);

}  // namespace brevora::py
