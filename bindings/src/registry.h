// The register functions of every format's binding file, called by the module's start-up.
#pragma once

#include "binding.h"

namespace brevora::py {

namespace formats::docx {
bool register_functions(Registrar& r);
bool register_images(Registrar& r);
bool register_markdown(Registrar& r);  // docx_to_markdown, docx_to_markdown_with_images
}

namespace formats::doc {
bool register_functions(Registrar& r);
bool register_images(Registrar& r);    // chunk_doc_{mode}_with_images
bool register_markdown(Registrar& r);  // doc_to_markdown, doc_to_markdown_with_images
}

namespace formats::csv {
bool register_functions(Registrar& r);
}

namespace formats::html {
bool register_functions(Registrar& r);
}

namespace formats::md {
bool register_functions(Registrar& r);
}

namespace formats::msg {
bool register_functions(Registrar& r);
}

namespace formats::eml {
bool register_functions(Registrar& r);
}

namespace formats::odf {
bool register_functions(Registrar& r);
}

namespace formats::json {
bool register_functions(Registrar& r);
}

namespace formats::epub {
bool register_functions(Registrar& r);
}

namespace formats::ipynb {
bool register_functions(Registrar& r);
}

namespace formats::rtf {
bool register_functions(Registrar& r);
}

namespace formats::pdf {
bool register_functions(Registrar& r);
}

namespace formats::ppt {
bool register_functions(Registrar& r);
}

namespace formats::pptx {
bool register_functions(Registrar& r);  // chunk_pptx, stream_pptx_chunks, PptxStreamIterator, ...
}

namespace formats::txt {
bool register_functions(Registrar& r);
}

namespace formats::xlsx {
bool register_functions(Registrar& r);
}

namespace dispatch_bytes {
bool register_functions(Registrar& r);
}

}  // namespace brevora::py
