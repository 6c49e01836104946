#!/usr/bin/env python3
"""The manual's pages hang together: every relative link of README.md and docs/*.md leads to a
file that exists and, with #anchor, to a heading of that file (anchors made from headings as
GitHub makes them); README.md links every page of docs/; and a page of docs/ with three headings
or more lists each of its headings (levels 2 and 3) at its top, before its first section.
Links in code (fenced blocks, `spans`) are text, not links. Prints one line for each fault and
ends with status 1 when there is any.
Usage: check_links.py SOURCE_FOLDER"""

import os
import re
import sys

LINK = re.compile(r'!?\[([^\[\]]*)\]\(([^()\s]*)\)')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')


def prose_lines(text):
    """The page's lines outside fenced blocks, with code spans blanked out, numbered from 1."""
    fenced = False
    for number, line in enumerate(text.split('\n'), 1):
        if line.lstrip().startswith('```'):
            fenced = not fenced
            continue
        if not fenced:
            yield number, re.sub(r'`[^`]*`', lambda m: ' ' * len(m.group(0)), line)


def slug(heading):
    """The anchor GitHub gives a heading: its text lower-cased, links by their text, every
    character but letters, digits, '_', '-' and spaces dropped, spaces as '-'."""
    text = LINK.sub(r'\1', heading).lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def headings(path):
    """The page's headings as (level, text, anchor), in order; a repeated anchor gets -1, -2."""
    found, seen = [], {}
    with open(path, encoding='utf-8') as f:
        for _, line in prose_lines(f.read()):
            match = HEADING.match(line)
            if match:
                anchor = slug(match.group(2))
                if anchor in seen:
                    seen[anchor] += 1
                    anchor = f'{anchor}-{seen[anchor]}'
                else:
                    seen[anchor] = 0
                found.append((len(match.group(1)), match.group(2), anchor))
    return found


def main(top):
    top = os.path.abspath(top)
    faults = []
    docs = os.path.join(top, 'docs')
    pages = [os.path.join(top, 'README.md')] + sorted(
        os.path.join(docs, name) for name in os.listdir(docs) if name.endswith('.md'))
    anchors = {}

    def anchors_of(path):
        if path not in anchors:
            anchors[path] = {anchor for _, _, anchor in headings(path)}
        return anchors[path]

    linked_from = {}
    for page in pages:
        shown = os.path.relpath(page, top)
        with open(page, encoding='utf-8') as f:
            text = f.read()
        targets = set()
        for number, line in prose_lines(text):
            for match in LINK.finditer(line):
                target = match.group(2)
                if re.match(r'^[a-z]+:', target):
                    continue
                file_part, _, anchor = target.partition('#')
                path = os.path.normpath(os.path.join(os.path.dirname(page), file_part)) \
                    if file_part else page
                targets.add(path)
                if not os.path.isfile(path):
                    faults.append(f'{shown}:{number}: "{target}" leads to no file')
                elif anchor and path.endswith('.md') and anchor not in anchors_of(path):
                    faults.append(f'{shown}:{number}: "{target}" leads to no heading of '
                                  f'{os.path.relpath(path, top)}')
        linked_from[page] = targets

        if page.startswith(docs + os.sep):
            sections = [h for h in headings(page) if h[0] in (2, 3)]
            if len(sections) >= 3:
                top_part = text.split('\n## ', 1)[0]
                listed = {m.group(2)[1:] for m in LINK.finditer(top_part)
                          if m.group(2).startswith('#')}
                for _, title, anchor in sections:
                    if anchor not in listed:
                        faults.append(f'{shown}: heading "{title}" is not in the contents list '
                                      'at the top of the page')

    readme = os.path.join(top, 'README.md')
    for page in sorted(os.listdir(docs)):
        path = os.path.join(docs, page)
        if (page.endswith('.md') or page.endswith('.1')) and path not in linked_from[readme]:
            faults.append(f'README.md does not link docs/{page} (its "Manual" list)')

    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
