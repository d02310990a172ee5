#!/usr/bin/python3
"""Makes the producer corpus: files of several documents each, drawn by several PDF producers, each
file's true split known.

Usage: makecorpus.py OUTDIR [QTWRITER]

Writes OUTDIR/<name>.pdf and OUTDIR/truth.tsv (name, producer, kind, pages, ranges). QTWRITER is the
corpus_qtwriter executable (Qt's QPdfWriter); without it Qt's files are left out.

The documents are drawn from one page model (positions in points from the top left, baselines) by
cairo, ReportLab, pdfLaTeX, groff, PostScript through ps2pdf and Qt; LibreOffice lays out its own
flowing HTML; the scans are page images with skew and noise. What the documents hold is what makes
keys hard to find: line-item tables that run onto continuation pages and cross the key's place,
running headers, "Page 2 of 3", cover sheets, repeating customers, amounts, right-aligned and
centred keys, labels and values drawn apart, two templates in one file."""

import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

W, H = 595, 842

# ---- the page model -------------------------------------------------------------------------------
# A page is a list of texts (x, baseline y, size, bold, align "l"/"r"/"c", text).


def t(x, y, text, size=10, bold=False, align="l"):
    return (x, y, size, bold, align, text)


class Doc:
    def __init__(self):
        self.pages = []


def table_pages(first_head, cont_head, rows, first_top, cont_top, bottom, row_h=16, columns=None):
    """Lays out rows over pages: the first page's head and table start at first_top, continuation
    pages' at cont_top (often above where the key is on a first page)."""
    pages = []
    page = list(first_head)
    y = first_top
    columns = columns or [(60, "l"), (100, "l"), (360, "r"), (440, "r"), (535, "r")]
    header = ["Pos", "Description", "Qty", "Unit price", "Amount"]

    def head_row(y):
        return [t(c[0], y, header[i], 9, True, c[1]) for i, c in enumerate(columns)]

    page += head_row(y)
    y += row_h
    for row in rows:
        if y > bottom:
            pages.append(page)
            page = list(cont_head)
            y = cont_top
            page += head_row(y)
            y += row_h
        page += [t(c[0], y, str(row[i]), 9, False, c[1]) for i, c in enumerate(columns)]
        y += row_h
    pages.append(page)
    return pages, y


def money(v):
    return "%.2f" % v


def line_items(rng, n):
    names = ["Widget A", "Gadget pro", "Cable 2 m", "Adapter", "Service hour", "Shipping", "Screws M4",
             "Bracket steel", "Licence 1 year", "Toner black", "Paper A4 500", "Label roll"]
    rows = []
    for i in range(n):
        q = rng.randint(1, 20)
        p = rng.randint(100, 50000) / 100
        rows.append((i + 1, rng.choice(names), q, money(p), "EUR " + money(p * q)))
    return rows


def footer(page, k, n, y=815):
    page.append(t(W / 2, y, "Page %d of %d" % (k, n), 8, False, "c"))


def running(pages, lines):
    for p in pages:
        p[:0] = lines


def invoice(rng, number, customer, pages_wanted, variant="a"):
    """An invoice whose table runs over `pages_wanted` pages. Variant a: label and value apart, the
    value right-aligned at the right margin; variant b: "Invoice No: N" one item at the left, lower."""
    head = [t(60, 50, "ACME Supplies Ltd", 14, True), t(60, 64, "12 Harbour Road, Leeds LS1 4AB", 8)]
    first = [t(60, 110, "INVOICE", 18, True)]
    if variant == "a":
        first += [t(360, 110, "Invoice No:", 10, True), t(535, 110, number, 10, False, "r"),
                  t(360, 126, "Date:", 10), t(535, 126, "2026-%02d-%02d" % (rng.randint(1, 12), rng.randint(1, 28)), 10, False, "r"),
                  t(360, 142, "Customer No:", 10), t(535, 142, customer[0], 10, False, "r")]
        first += [t(60, 150, "Bill to:", 9, True), t(60, 164, customer[1], 10), t(60, 178, customer[2], 10)]
        top = 230
    else:
        first += [t(60, 150, customer[1], 10), t(60, 164, customer[2], 10),
                  t(60, 200, "Invoice No: " + number, 11, True), t(300, 200, "Customer: " + customer[0], 10)]
        top = 250
    per_first = (760 - top) // 16
    per_cont = (760 - 100) // 16
    n_rows = max(1, per_first - 2) if pages_wanted == 1 else per_first + per_cont * (pages_wanted - 2) + rng.randint(2, 8)
    rows = line_items(rng, n_rows)
    # Continuation pages carry the table from just below the running header: its rows cross the
    # place of the first page's key.
    pages, y = table_pages(first, [], rows, top, 100, 760)
    total = sum(float(r[4].split()[1]) for r in rows)
    if y > 740:
        pages.append([])
        y = 100
    pages[-1] += [t(440, y + 20, "Total", 10, True, "r"), t(535, y + 20, "EUR " + money(total), 10, True, "r")]
    running(pages, head)
    for k, p in enumerate(pages):
        footer(p, k + 1, len(pages))
    d = Doc()
    d.pages = pages
    return d


CUSTOMERS = [("K-%02d" % i, n, c) for i, (n, c) in enumerate([
    ("Brown & Sons", "Mill Lane 4, York"), ("Nordic Parts AB", "Storgatan 9, Lund"),
    ("Helvetia Tools", "Bahnhofstr. 1, Bern"), ("Kaiser GmbH", "Ring 12, Graz"),
    ("Lumen SARL", "Rue Haute 3, Lyon"), ("Miller Ltd", "High St 88, Bath")], 1)]


def invoices(rng, count, variant="a", start=1000):
    docs = []
    for i in range(count):
        c = rng.choice(CUSTOMERS)
        docs.append(invoice(rng, "INV-2026-%04d" % (start + i * 10 + rng.randint(0, 9)), c, rng.choice([1, 1, 2, 2, 3]), variant))
    return docs


def payslips(rng, count):
    docs = []
    names = ["A. Novak", "B. Weber", "C. Rossi", "D. Smith", "E. Dubois", "F. Jensen", "G. Silva", "H. Kowalski"]
    for i in range(count):
        gross = rng.randint(200000, 600000) / 100
        p = [t(W / 2, 60, "PAYSLIP", 16, True, "c"), t(W / 2, 78, "Pay period: March 2026", 9, False, "c"),
             t(60, 120, "Employee", 9, True), t(60, 134, names[i % len(names)], 10),
             t(360, 120, "Employee ID:", 9, True), t(450, 120, "E-%05d" % (31000 + 17 * i), 10),
             t(360, 134, "Tax class:", 9), t(450, 134, str(rng.randint(1, 5)), 10),
             t(360, 148, "Department:", 9), t(450, 148, rng.choice(["Sales", "Support", "Plant"]), 10)]
        y = 200
        for label, v in [("Basic salary", gross), ("Overtime", rng.randint(0, 40000) / 100),
                         ("Income tax", -gross * 0.2), ("Social security", -gross * 0.1), ("Pension", -gross * 0.04)]:
            p += [t(60, y, label, 10), t(535, y, money(v), 10, False, "r")]
            y += 16
        p += [t(60, y + 10, "Net pay", 11, True), t(535, y + 10, money(gross * 0.66), 11, True, "r")]
        p += [t(60, 780, "Payroll Office - confidential", 8)]
        d = Doc()
        d.pages = [p]
        docs.append(d)
    return docs


def statements(rng, count):
    docs = []
    for i in range(count):
        acct = "DE%02d 3704 0044 05%02d %04d 00" % (rng.randint(10, 99), i, rng.randint(1000, 9999))
        head = [t(60, 50, "First Harbour Bank", 14, True), t(535, 50, "Account statement", 10, False, "r")]
        first = [t(60, 100, "Account holder", 9, True), t(60, 114, rng.choice(CUSTOMERS)[1], 10),
                 t(535, 100, "Account number", 9, True, "r"), t(535, 114, acct, 10, False, "r"),
                 t(535, 128, "Statement 3/2026", 9, False, "r")]
        npages = rng.choice([1, 2, 3, 4])
        rows = []
        for k in range(40 * npages - rng.randint(5, 30)):
            v = rng.randint(-90000, 90000) / 100
            rows.append(("%02d.03." % rng.randint(1, 31), rng.choice(["Card payment", "Transfer", "Direct debit", "Salary", "Fee"]),
                         "", "", money(v)))
        cols = [(60, "l"), (110, "l"), (360, "r"), (440, "r"), (535, "r")]
        pages, y = table_pages(first, [], rows, 170, 90, 770, 15, cols)
        running(pages, head)
        for k, p in enumerate(pages):
            footer(p, k + 1, len(pages))
        d = Doc()
        d.pages = pages
        docs.append(d)
    return docs


def delivery_notes(rng, count):
    docs = []
    for i in range(count):
        number = "DN-%d" % (rng.randint(10, 99999))
        first = [t(W / 2, 70, "Delivery Note " + number, 16, True, "c"),
                 t(60, 110, "Ship to:", 9, True), t(60, 124, rng.choice(CUSTOMERS)[1], 10),
                 t(360, 110, "Order:", 9, True), t(430, 110, "PO-%d" % rng.randint(100, 999), 10)]
        rows = [(k + 1, rng.choice(["Pallet", "Box", "Crate", "Drum"]), rng.randint(1, 9), "", "") for k in range(rng.choice([8, 20, 60]))]
        pages, y = table_pages(first, [t(W / 2, 70, "Delivery Note (continued)", 12, False, "c")], rows, 170, 100, 760)
        pages[-1] += [t(60, 790, "Received by: ____________", 10)]
        d = Doc()
        d.pages = pages
        docs.append(d)
    return docs


def cover_sheet():
    d = Doc()
    d.pages = [[t(W / 2, 200, "Batch cover sheet", 20, True, "c"), t(W / 2, 240, "Scanned on 2026-03-04 by the mail room", 11, False, "c"),
                t(W / 2, 260, "Do not separate", 11, False, "c")]]
    return d


# ---- the files: kinds of documents -----------------------------------------------------------------


def kinds(rng):
    return {
        "invoices": invoices(rng, rng.randint(5, 8)),
        "payslips": payslips(rng, rng.randint(5, 9)),
        "statements": statements(rng, rng.randint(4, 6)),
        "delivery": delivery_notes(rng, rng.randint(5, 8)),
        "cover+invoices": [cover_sheet()] + invoices(rng, rng.randint(4, 6)),
        "two-templates": invoices(rng, 3, "a", 1000) + invoices(rng, 3, "b", 5000),
    }


def truth(docs):
    ranges, first = [], 1
    for d in docs:
        n = len(d.pages)
        ranges.append(str(first) if n == 1 else "%d-%d" % (first, first + n - 1))
        first += n
    return first - 1, ranges


def all_pages(docs):
    return [p for d in docs for p in d.pages]


# ---- producers -------------------------------------------------------------------------------------


def draw_cairo(pages, path):
    import cairo
    surface = cairo.PDFSurface(path, W, H)
    cr = cairo.Context(surface)
    for page in pages:
        for x, y, size, bold, align, text in page:
            cr.select_font_face("DejaVu Sans", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
            cr.set_font_size(size)
            w = cr.text_extents(text).x_advance
            cr.move_to(x - (w if align == "r" else w / 2 if align == "c" else 0), y)
            cr.show_text(text)
        cr.show_page()
    surface.finish()


def draw_reportlab(pages, path):
    from reportlab.pdfgen import canvas
    c = canvas.Canvas(path, pagesize=(W, H))
    for page in pages:
        for x, y, size, bold, align, text in page:
            c.setFont("Helvetica-Bold" if bold else "Helvetica", size)
            {"l": c.drawString, "r": c.drawRightString, "c": c.drawCentredString}[align](x, H - y, text)
        c.showPage()
    c.save()


def tex_escape(s):
    out = ""
    for ch in s:
        out += {"&": r"\&", "%": r"\%", "#": r"\#", "_": r"\_", "$": r"\$", "{": r"\{", "}": r"\}",
                "~": r"\textasciitilde{}", "^": r"\^{}", "\\": r"\textbackslash{}"}.get(ch, ch)
    return out


def draw_latex(pages, path, work):
    lines = [r"\documentclass{article}", r"\usepackage[T1]{fontenc}",
             r"\usepackage[paperwidth=%dbp,paperheight=%dbp,margin=0pt]{geometry}" % (W, H),
             r"\pagestyle{empty}\setlength{\unitlength}{1bp}\setlength{\parindent}{0pt}", r"\begin{document}"]
    for page in pages:
        lines.append(r"\begin{picture}(0,0)(0,0)")
        for x, y, size, bold, align, text in page:
            body = tex_escape(text)
            if bold:
                body = r"\bfseries " + body
            pos = {"l": "[l]", "r": "[r]", "c": ""}[align]
            lines.append(r"\put(%.1f,%.1f){\makebox(0,0)%s{\fontsize{%d}{%d}\selectfont %s}}" % (x, -y, pos, size, size + 2, body))
        lines.append(r"\end{picture}\newpage")
    lines.append(r"\end{document}")
    tex = os.path.join(work, "doc.tex")
    with open(tex, "w") as f:
        f.write("\n".join(lines))
    subprocess.run(["pdflatex", "-interaction=batchmode", "-output-directory", work, tex], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.move(os.path.join(work, "doc.pdf"), path)


def troff_escape(s):
    return s.replace("\\", "\\e").replace("'", "\\(aq").replace("-", "\\-")


def draw_groff(pages, path, work):
    out = [".pl %dp" % H, ".po 0", ".ll %dp" % W, ".nf", ".ft R"]
    for n, page in enumerate(pages):
        if n:
            out.append(".bp")
        for x, y, size, bold, align, text in sorted(page, key=lambda e: e[1]):
            body = troff_escape(text)
            font = "\\f[B]" if bold else "\\f[R]"
            word = "%s\\s[%d]%s" % (font, size, body)
            width = "\\w'%s'u" % word
            shift = {"l": "", "r": "-" + width, "c": "-(" + width + "/2)"}[align]
            out.append(".sp |%.1fp" % (y - size))
            out.append("\\&\\h'|%.1fp%s'%s\\s[0]\\f[R]" % (x, shift, word))
    src = os.path.join(work, "doc.tr")
    with open(src, "w") as f:
        f.write("\n".join(out) + "\n")
    with open(path, "wb") as f:
        subprocess.run(["groff", "-Tpdf", "-P-p%dp,%dp" % (H, W), src], check=True, stdout=f, stderr=subprocess.DEVNULL)


def ps_escape(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def draw_ps(pages, path, work):
    out = ["%!PS-Adobe-3.0", "%%%%BoundingBox: 0 0 %d %d" % (W, H), "<< /PageSize [%d %d] >> setpagedevice" % (W, H)]
    for page in pages:
        for x, y, size, bold, align, text in page:
            out.append("/%s findfont %d scalefont setfont" % ("Helvetica-Bold" if bold else "Helvetica", size))
            s = "(%s)" % ps_escape(text)
            shift = {"l": "0", "r": "%s stringwidth pop neg" % s, "c": "%s stringwidth pop 2 div neg" % s}[align]
            out.append("%.1f %s add %.1f moveto %s show" % (x, shift, H - y, s))
        out.append("showpage")
    src = os.path.join(work, "doc.ps")
    with open(src, "w") as f:
        f.write("\n".join(out) + "\n")
    subprocess.run(["ps2pdf", src, path], check=True)


def draw_qt(pages, path, work, qtwriter):
    src = os.path.join(work, "doc.json")
    with open(src, "w") as f:
        json.dump({"width": W, "height": H, "pages": pages}, f)
    subprocess.run([qtwriter, src, path], check=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def draw_scan(pages, path, rng):
    from PIL import Image, ImageDraw, ImageFont
    dpi = 150
    k = dpi / 72
    images = []
    fonts = {}
    for page in pages:
        img = Image.new("L", (int(W * k), int(H * k)), 255)
        d = ImageDraw.Draw(img)
        for x, y, size, bold, align, text in page:
            key = (size, bold)
            if key not in fonts:
                fonts[key] = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans%s.ttf" % ("-Bold" if bold else ""), int(size * k))
            w = d.textlength(text, font=fonts[key])
            px = x * k - (w if align == "r" else w / 2 if align == "c" else 0)
            d.text((px, y * k), text, fill=0, font=fonts[key], anchor="ls")
        for _ in range(1500):
            d.point((rng.randrange(img.width), rng.randrange(img.height)), fill=rng.randint(0, 160))
        img = img.rotate(rng.uniform(-0.8, 0.8), resample=Image.BILINEAR, fillcolor=255,
                         translate=(rng.randint(-6, 6), rng.randint(-6, 6)))
        images.append(img.convert("1", dither=Image.NONE).convert("L"))
    images[0].save(path, save_all=True, append_images=images[1:], resolution=dpi)


def libreoffice_file(rng, kind, path, work):
    """LibreOffice lays out flowing HTML itself: each document starts on a new page, its table runs
    on as far as it needs. The true split is read back from where each document's first line landed."""
    docs = []
    marker = {"invoices": "INVOICE", "payslips": "PAYSLIP", "delivery": "Delivery Note DN"}[kind]
    html = ["<html><head><meta charset='utf-8'><style>body{font-family:'DejaVu Sans';font-size:10pt}"
            "td{padding:1pt 4pt} .r{text-align:right}</style></head><body>"]
    n = rng.randint(5, 7)
    for i in range(n):
        brk = " style='page-break-before: always'" if i else ""
        c = rng.choice(CUSTOMERS)
        if kind == "invoices":
            html.append("<h2%s>INVOICE</h2><table width='100%%'><tr><td>ACME Supplies Ltd<br>12 Harbour Road</td>"
                        "<td class='r'><b>Invoice No:</b> INV-%d<br>Customer No: %s</td></tr></table>" % (brk, 7000 + 13 * i, c[0]))
            rows = line_items(rng, rng.choice([10, 45, 90]))
        elif kind == "payslips":
            html.append("<h2%s align='center'>PAYSLIP</h2><table width='100%%'><tr><td>%s</td><td class='r'>"
                        "Employee ID: E-%d</td></tr></table>" % (brk, c[1], 500 + 3 * i))
            rows = [(k, lab, "", "", money(rng.randint(1000, 300000) / 100)) for k, lab in enumerate(["Basic", "Tax", "Pension", "Net"], 1)]
        else:
            html.append("<h2%s align='center'>Delivery Note DN-%d</h2><p>Ship to: %s</p>" % (brk, 300 + 11 * i, c[1]))
            rows = [(k + 1, "Box", rng.randint(1, 9), "", "") for k in range(rng.choice([10, 70]))]
        html.append("<table width='100%' border='0'><tr><th>Pos</th><th>Description</th><th>Qty</th><th>Price</th><th>Amount</th></tr>")
        for r in rows:
            html.append("<tr>" + "".join("<td%s>%s</td>" % (" class='r'" if j >= 2 else "", v) for j, v in enumerate(r)) + "</tr>")
        html.append("</table>")
    html.append("</body></html>")
    src = os.path.join(work, "doc.html")
    with open(src, "w") as f:
        f.write("\n".join(html))
    subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(work, "lo"),
                    "--convert-to", "pdf:writer_web_pdf_Export", "--outdir", work, src],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.move(os.path.join(work, "doc.pdf"), path)
    pages = int([l for l in subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout.splitlines()
                 if l.startswith("Pages:")][0].split()[1])
    starts = []
    for p in range(1, pages + 1):
        text = subprocess.run(["pdftotext", "-f", str(p), "-l", str(p), path, "-"], capture_output=True, text=True).stdout
        if marker in text:
            starts.append(p)
    assert len(starts) == n, (path, starts)
    ranges = []
    for i, s in enumerate(starts):
        e = starts[i + 1] - 1 if i + 1 < len(starts) else pages
        ranges.append(str(s) if s == e else "%d-%d" % (s, e))
    return pages, ranges


def main():
    out = sys.argv[1]
    qtwriter = sys.argv[2] if len(sys.argv) > 2 else ""
    os.makedirs(out, exist_ok=True)
    rows = []
    with tempfile.TemporaryDirectory() as work:
        producers = [("cairo", lambda p, f, r: draw_cairo(p, f)), ("reportlab", lambda p, f, r: draw_reportlab(p, f)),
                     ("pdflatex", lambda p, f, r: draw_latex(p, f, work)), ("groff", lambda p, f, r: draw_groff(p, f, work)),
                     ("ps2pdf", lambda p, f, r: draw_ps(p, f, work))]
        if qtwriter:
            producers.append(("qpdfwriter", lambda p, f, r: draw_qt(p, f, work, qtwriter)))
        for pi, (producer, draw) in enumerate(producers):
            rng = random.Random(1000 + pi)
            for kind, docs in kinds(rng).items():
                name = "%s-%s" % (producer, kind.replace("+", "-"))
                pages, ranges = truth(docs)
                draw(all_pages(docs), os.path.join(out, name + ".pdf"), rng)
                rows.append((name, producer, kind, pages, ranges))
        for kind in ["invoices", "payslips", "delivery"]:
            rng = random.Random(len(kind) * 31 + ord(kind[0]))
            name = "libreoffice-" + kind
            pages, ranges = libreoffice_file(rng, kind, os.path.join(out, name + ".pdf"), work)
            rows.append((name, "libreoffice", kind, pages, ranges))
        for si, kind in enumerate(["invoices", "payslips", "delivery"]):
            rng = random.Random(77 + si)
            docs = kinds(rng)[kind][:5]
            name = "scan-" + kind
            pages, ranges = truth(docs)
            draw_scan(all_pages(docs), os.path.join(out, name + ".pdf"), rng)
            rows.append((name, "scan", kind, pages, ranges))
    with open(os.path.join(out, "truth.tsv"), "w") as f:
        for name, producer, kind, pages, ranges in rows:
            f.write("%s\t%s\t%s\t%d\t%s\n" % (name, producer, kind, pages, " ".join(ranges)))


if __name__ == "__main__":
    main()
