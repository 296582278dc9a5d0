#!/usr/bin/env python3
"""Independent checks of the export files, run by the export tests.

  checkers.py dxf FILE LAYER,LAYER,... [X,X,...]   ezdxf reads and audits it; the layers exist;
                                                   vertical CUTS lines lie at the given x values
  checkers.py csv FILE ROWS                        Python's csv reads it: BOM, header, 22 fields
                                                   per row, the given number of rows, no CR
  checkers.py ink FILE PAGE X0,Y0,X1,Y1           poppler renders the page at 72 dpi in grey;
                                                   the box (points, from the top left) holds dark
                                                   text, not only the light fill under it
Prints "ok" or the first failure, and exits 1 on failure.
"""
import csv
import io
import sys

CSV_HEADER = ("serial_code,mount_code,project_title,area_code,area_name,area_copy,"
              "area_total_copies,area_x_mm,area_y_mm,template_id,sheet_copy,sheet_repeat_count,"
              "cut_order,stock_type,sheet_size_mm,panel_id,width_mm,height_mm,formatted_size,"
              "rotated,grain_direction,shape").split(",")


def fail(message):
    print(message)
    sys.exit(1)


def check_dxf(path, layers, xs):
    import ezdxf

    raw = open(path, "rb").read()
    if not raw.endswith(b"\r\n0\r\nEOF\r\n"):
        fail("the file does not end in EOF CR LF")
    if raw.replace(b"\r\n", b"").find(b"\n") >= 0 or raw.replace(b"\r\n", b"").find(b"\r") >= 0:
        fail("a line does not end in CR LF")
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    if auditor.has_errors:
        fail("audit: " + "; ".join(str(e.message) for e in auditor.errors))
    if doc.dxfversion != "AC1015":
        fail("version " + doc.dxfversion)
    names = {layer.dxf.name for layer in doc.layers}
    for layer in layers:
        if layer not in names:
            fail("no layer " + layer)
    vertical = {round(e.dxf.start.x, 3) for e in doc.modelspace().query("LINE[layer=='CUTS']")
                if e.dxf.start.x == e.dxf.end.x}
    for x in xs:
        if round(x, 3) not in vertical:
            fail("no vertical cut at x = %s (found %s)" % (x, sorted(vertical)))
    print("ok")


def check_csv(path, rows):
    raw = open(path, "rb").read()
    if not raw.startswith(b"\xef\xbb\xbf"):
        fail("no byte order mark")
    if b"\r" in raw:
        fail("a carriage return")
    table = list(csv.reader(io.StringIO(raw.decode("utf-8-sig"), newline="")))
    if table[0] != CSV_HEADER:
        fail("header " + ",".join(table[0]))
    for row in table[1:]:
        if len(row) != 22:
            fail("a row of %d fields: %s" % (len(row), row))
    if len(table) - 1 != rows:
        fail("%d rows" % (len(table) - 1))
    print("ok")


def check_ink(path, page, box):
    import subprocess

    pgm = subprocess.run(["pdftoppm", "-gray", "-r", "72", "-f", page, "-l", page, path],
                         capture_output=True, check=True).stdout
    fields = pgm.split(maxsplit=4)
    if fields[0] != b"P5":
        fail("not a grey map")
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4]
    x0, y0, x1, y1 = (int(float(v)) for v in box.split(","))
    dark = sum(1 for y in range(y0, min(y1, height)) for x in range(x0, min(x1, width))
               if pixels[y * width + x] < 100)
    if dark < 50:
        fail("only %d dark pixels in %s" % (dark, box))
    print("ok")


def main(argv):
    if len(argv) >= 3 and argv[1] == "dxf":
        xs = [float(x) for x in argv[4].split(",")] if len(argv) > 4 else []
        check_dxf(argv[2], argv[3].split(","), xs)
    elif len(argv) == 5 and argv[1] == "ink":
        check_ink(argv[2], argv[3], argv[4])
    elif len(argv) == 4 and argv[1] == "csv":
        check_csv(argv[2], int(argv[3]))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
