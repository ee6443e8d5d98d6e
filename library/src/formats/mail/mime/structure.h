// Text-body, HTML-body and attachment lists of a parsed message.
#pragma once

#include "formats/mail/mime/message.h"

namespace brevora::mail::mime {

// Fills m.text_body, m.html_body and m.attachments as RFC 8621 section 4.1.4 (parseStructure)
// builds them, and marks the non-text leaves of the body lists as InlineBinary. Iterative.
void build_structure(Message& m);

}  // namespace brevora::mail::mime
