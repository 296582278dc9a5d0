#pragma once

#include <string>

namespace korva::report {

// One page of a PDF document: its size in points and its content stream (PDF operators).
struct PdfPage {
    double width = 0.0;
    double height = 0.0;
    std::string content;

    friend bool operator==(const PdfPage&, const PdfPage&) = default;
};

// A box on a page in points: its lower-left corner and its size.
struct PdfBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

}  // namespace korva::report
