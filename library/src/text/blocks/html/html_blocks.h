// The HTML reader's shared layer, in one include: tags and element ends, the block scanner, text
// extraction, tables, metadata and the heading stack (all in brevora::text::html::common).
#pragma once

#include "text/blocks/html/blocks.h"
#include "text/blocks/html/metadata.h"
#include "text/blocks/html/tables.h"
#include "text/blocks/html/tags.h"
#include "text/blocks/html/text.h"
