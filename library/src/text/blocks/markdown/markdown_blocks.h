// The routines every Markdown mode shares (namespace md::common): decoding, the block parser,
// line rules, headings, inline stripping and regrouping at blank lines.
#pragma once

#include "text/blocks/markdown/block.h"
#include "text/blocks/markdown/block_parser.h"
#include "text/blocks/markdown/headings.h"
#include "text/blocks/markdown/inline_strip.h"
#include "text/blocks/markdown/line_rules.h"
#include "text/blocks/markdown/regroup.h"
