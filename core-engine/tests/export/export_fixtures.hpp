/*
 * Builds small sheets, pieces, cut trees and labels with fixed defaults, so a test states just the
 * values it is about. The rest carries bytes between a test and outside programs: a test writes
 * its input into a ScratchDir, starts a shell command through run_command, then looks at the exit
 * status, the merged output or the file read back. The ScratchDir must outlive each use of the
 * paths taken from it, as its destructor deletes the folder.
 */
#pragma once

// Records the export tests build by hand, and a runner for the independent checkers.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/labels.hpp"
#include "model/layout.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "packer/stock_fixtures.hpp"

namespace korva::test {

inline StockSheet board(Mm width = 2440, Mm height = 1220, Mm kerf = 3, Mm trim = 10) {
    StockSheet s = plate("S", width, height);
    s.kerf = kerf;
    s.edge_trim = trim;
    return s;
}

// The content stream of the n-th page (from 0) of a file of the PDF writer.
inline std::string page_content(const std::string& pdf, std::size_t page) {
    // Each round finds the next "/Length" and jumps past the 7 characters of "stream\n" behind it.
    // This counts streams, not pages, so it holds while page contents are the first streams in the
    // file and are not compressed. The page must exist.
    std::size_t pos = 0;
    for (std::size_t i = 0; i <= page; ++i) pos = pdf.find("stream\n", pdf.find("/Length", pos)) + 7;
    return pdf.substr(pos, pdf.find("\nendstream", pos) - pos);
}

inline PlacedPiece piece(std::string id, Mm x, Mm y, Mm w, Mm h, Mm cut_order,
                         std::vector<std::string> codes = {}) {
    PlacedPiece p;
    p.panel_id = std::move(id);
    p.x = x;
    p.y = y;
    p.width = w;
    p.height = h;
    p.cut_order = cut_order;
    p.assigned_codes = std::move(codes);
    return p;
}

inline GuillotineNode split(Rect r, CutAxis axis, Mm cut, Mm kerf, GuillotineNode first,
                            GuillotineNode second) {
    return GuillotineNode::split(r, axis, cut, kerf, std::move(first), std::move(second));
}

// One serial fills both serial_code and mount_code, so it is copied and not moved.
inline PartLabel part_label(std::string serial, std::string area_code, Mm area_x = 0,
                            Mm area_y = 0) {
    PartLabel l;
    l.serial_code = serial;
    l.mount_code = serial;
    l.area_code = std::move(area_code);
    l.area_id = "w1";
    l.area_name = "Wall";
    l.area_copy = 1;
    l.area_total_copies = 1;
    l.area_x = area_x;
    l.area_y = area_y;
    l.template_id = "T1";
    l.sheet_copy = 1;
    l.sheet_repeat_count = 1;
    l.cut_order = 1;
    l.sheet_width = 2440;
    l.sheet_height = 1220;
    l.panel_id = "P1";
    l.width = 600;
    l.height = 1200;
    l.grain_direction = GrainDirection::VERTICAL;
    return l;
}

// -1 stands for a command that did not end by itself: the pipe could not be opened, or a signal
// stopped the shell.
struct CommandRun {
    int status = -1;
    std::string output;  // stdout and stderr
};

inline CommandRun run_command(const std::string& command) {
    CommandRun run;
    // The redirection binds to the last command of the line only; a command with its own stderr
    // redirection needs brackets around it.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    // pclose waits for the end and returns a wait status, not the exit code, which has to be
    // unpacked from it.
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

inline bool have_tool(const std::string& name) {
    return run_command("command -v " + name + " >/dev/null").status == 0;
}

// Debian's python3 carries python3-ezdxf; a python3 earlier on PATH may not.
inline std::string system_python() {
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline std::string read_file(const std::filesystem::path& path) {
    // Binary, so the bytes compare exactly. A file that can't be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

// A folder of its own under the system's temporary folder, removed with the object.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korva-export-XXXXXX").string();
        // mkdtemp writes the final name over the six X, so it needs a string it may change. On
        // failure `path` stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code form reports a failed removal instead of throwing out of a destructor.
        // Don't copy the object: the first copy to go deletes the folder for both.
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

}  // namespace korva::test
