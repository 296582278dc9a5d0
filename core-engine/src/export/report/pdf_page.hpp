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

}  // namespace korva::report
