"""Generated pages for the latency script, the same recipe as
generated_page.cpp: the start page with its content area filled by snippets
shaped like the palette's, each kind in turn, until the page reaches the size
asked for. Deterministic: the same start page and size give the same bytes."""

CONTENT_MARKER = "ADD YOUR CONTENT BELOW ############  -->\n"


def _nav(n):
    return "\n".join([
        "<nav>",
        f'    <a href="#" class="nav-logo">Studio {n}</a>',
        '    <ul class="nav-links">',
        '        <li><a href="index.html">Home</a></li>',
        f'        <li><a href="work-{n}.html">Work</a></li>',
        '        <li><a href="contact.html">Contact</a></li>',
        "    </ul>",
        "</nav>",
    ])


def _hero(n):
    return "\n".join([
        '<div class="hero">',
        f"    <h1>Section {n} starts here</h1>",
        "    <h2>A short line that says what this part is about</h2>",
        "</div>",
    ])


def _heading(n):
    return f"<h2>Chapter {n}</h2>"


def _paragraph(n):
    return (f"<p>Paragraph {n}: plain prose with <strong>bold</strong> and "
            f'<em>stressed</em> words, a <a href="https://example.com/{n}">'
            "link</a> and an &amp; entity.</p>")


def _list(n):
    return "\n".join([
        "<ul>",
        f"            <li>Point one of list {n}</li>",
        "            <li>Point two</li>",
        "            <li>Point three</li>",
        "        </ul>",
    ])


def _form(n):
    return "\n".join([
        '<div class="pro-form-card">',
        f'            <div class="form-title">Write to us ({n})</div>',
        '            <form action="https://formspree.io/f/your-id-here" method="POST">',
        '                <div class="form-group">',
        "                    <label>Name</label>",
        '                    <input type="text" name="name" placeholder="Jane Doe" required>',
        "                </div>",
        '                <div class="form-group">',
        "                    <label>Message</label>",
        '                    <textarea name="message" rows="6"></textarea>',
        "                </div>",
        '                <button type="submit" class="submit-btn">Send</button>',
        "            </form>",
        "        </div>",
    ])


def _choices(n):
    return "\n".join([
        '<div class="form-group">',
        f'            <label class="input-row"><input type="radio" name="o{n}"> Yes</label>',
        f'            <label class="input-row"><input type="radio" name="o{n}"> No</label>',
        '            <label class="input-row"><input type="checkbox"> Agree</label>',
        "        </div>",
    ])


def _prices(n):
    lines = ['<div class="price-grid">']
    for i in range(1, 4):
        lines += [
            f"    <!-- Plan {i} of grid {n} -->",
            '    <div class="price-card">',
            f"        <h3>Plan {i}</h3>",
            f'        <p style="font-size: 2rem; font-weight: bold;">${i * 19}</p>',
            '        <a href="#" class="submit-btn">Choose</a>',
            "    </div>",
        ]
    lines.append("</div>")
    return "\n".join(lines)


def _table(n):
    lines = ['<table style="width:100%; border-collapse: collapse;">', "    <tr>"]
    for c in range(1, 5):
        lines.append(f'        <th style="border: 1px solid #ddd; padding: 12px;">Head {c}</th>')
    lines.append("    </tr>")
    for r in range(1, 4):
        lines.append("    <tr>")
        for c in range(1, 5):
            lines.append(f'        <td style="border: 1px solid #ddd; padding: 12px;">'
                         f"{n}.{r}.{c}</td>")
        lines.append("    </tr>")
    lines.append("</table>")
    return "\n".join(lines)


def _stack(n):
    lines = ['<div class="stack-grid">']
    for i in range(1, 4):
        lines += [
            f"    <!-- Column {i} -->",
            '    <div class="stack-col">',
            f"        <h3>Column {n}.{i}</h3>",
            "        <p>Text for this column.</p>",
            "    </div>",
        ]
    lines.append("</div>")
    return "\n".join(lines)


def _plain(n):
    lines = ['<div class="plain-grid">']
    for i in range(1, 3):
        lines += [
            '    <div class="plain-col" style="border-right: 1px solid #eee;">',
            f"        <p>Plain column {i} of row {n}.</p>",
            "    </div>",
        ]
    lines.append("</div>")
    return "\n".join(lines)


def _image(n):
    return (f'<img src="file:///home/user/pictures/photo-{n}.jpg" '
            'style="max-width:100%; border-radius: 15px;">')


def _offer(n):
    return (f'<a href="https://example.com/offer/{n}" class="submit-btn" '
            f'style="text-decoration:none; display:inline-block;">Offer {n}</a>')


def _footer(n):
    return "\n".join([
        "<footer>",
        f"    <p>&copy; 2024 Company {n}. All Rights Reserved.</p>",
        "</footer>",
    ])


SNIPPETS = [_nav, _hero, _heading, _paragraph, _list, _form, _choices, _prices,
            _table, _stack, _plain, _image, _offer, _footer]


def generated_page(start_page, size):
    """About `size` characters: `start_page` with snippets added after its
    content marker until the page is that long."""
    split = start_page.index(CONTENT_MARKER) + len(CONTENT_MARKER)
    head, tail = start_page[:split], start_page[split:]
    parts = [head]
    length = len(head)
    n = 0
    while length + len(tail) < size:
        piece = "\n        " + SNIPPETS[n % len(SNIPPETS)](n) + "\n"
        parts.append(piece)
        length += len(piece)
        n += 1
    parts.append(tail)
    return "".join(parts)


def one_line_page(page):
    """`page` with every line feed but a final one turned into a space: the
    whole page on one line, as a minified page is."""
    body, end = (page[:-1], "\n") if page.endswith("\n") else (page, "")
    return body.replace("\n", " ") + end
