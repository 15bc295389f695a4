// Runs in a world of its own beside the page's: the page's scripts share the
// DOM with it but see none of its names, and cannot speak on its channel.
// PAGEWRIGHT_TAG is replaced by a secret of the run before it is installed.
(function () {
    'use strict';
    const tag = 'PAGEWRIGHT_TAG';
    const own = new WeakSet(); // nodes of ours in the page: the outline
    const lookahead = 8;
    let host = null;
    let box = null;
    let pointed = null;

    function send(message) {
        console.log(tag + JSON.stringify(message));
    }

    // --- Changing the live page to match a new text, in place ---------------

    function sameKind(live, parsed) {
        return live.nodeType === parsed.nodeType && live.nodeName === parsed.nodeName;
    }

    function adopt(parsed) {
        return document.importNode(parsed, true);
    }

    function isOwn(node) {
        return node !== null && own.has(node);
    }

    function nextFrom(node) {
        while (isOwn(node))
            node = node.nextSibling;
        return node;
    }

    // The first of `count` siblings from `node` on that equals `wanted`.
    function findAhead(node, wanted, count) {
        for (let i = 0; node && i < count; node = node.nextSibling) {
            if (isOwn(node))
                continue;
            if (node.isEqualNode(wanted))
                return node;
            ++i;
        }
        return null;
    }

    function morphAttributes(live, parsed) {
        for (const attribute of Array.from(live.attributes)) {
            if (!parsed.hasAttribute(attribute.name))
                live.removeAttribute(attribute.name);
        }
        for (const attribute of Array.from(parsed.attributes)) {
            if (live.getAttribute(attribute.name) !== attribute.value)
                live.setAttribute(attribute.name, attribute.value);
        }
    }

    function morphNode(live, parsed) {
        if (live.nodeType !== Node.ELEMENT_NODE) {
            if (live.nodeValue !== parsed.nodeValue)
                live.nodeValue = parsed.nodeValue;
            return;
        }
        try {
            morphAttributes(live, parsed);
        } catch (e) {
            // A name the parser takes but setAttribute refuses: a new element.
            live.parentNode.replaceChild(adopt(parsed), live);
            return;
        }
        if (live.nodeName === 'TEMPLATE')
            morphChildren(live.content, parsed.content);
        else
            morphChildren(live, parsed);
    }

    // Makes the children of `live` those of `parsed`, keeping every live node
    // that is unchanged, or changed only inside, where it is.
    function morphChildren(live, parsed) {
        let current = nextFrom(live.firstChild);
        for (let wanted = parsed.firstChild; wanted;) {
            const following = wanted.nextSibling;
            if (!current) {
                live.appendChild(adopt(wanted));
            } else if (current.isEqualNode(wanted)) {
                current = nextFrom(current.nextSibling);
            } else if (findAhead(following, current, lookahead)) {
                // `wanted` is new, before a node that stays.
                live.insertBefore(adopt(wanted), current);
            } else {
                const kept = findAhead(current.nextSibling, wanted, lookahead);
                if (kept) {
                    // The nodes before `kept` are gone.
                    while (current !== kept) {
                        const next = current.nextSibling;
                        if (!isOwn(current))
                            live.removeChild(current);
                        current = next;
                    }
                    current = nextFrom(kept.nextSibling);
                } else if (sameKind(current, wanted)) {
                    const next = nextFrom(current.nextSibling);
                    morphNode(current, wanted);
                    current = next;
                } else {
                    live.insertBefore(adopt(wanted), current);
                }
            }
            wanted = following;
        }
        while (current) {
            const next = current.nextSibling;
            if (!isOwn(current))
                live.removeChild(current);
            current = next;
        }
    }

    // The text the page was last changed to, so that a change can come as
    // the stretch that differs alone.
    let source = null;

    function patch(length, head, tail, middle) {
        if (source === null || source.length !== length)
            return false;
        const text = source.slice(0, head) + middle + source.slice(length - tail);
        if (retype(text, head, length - tail))
            return true;
        return morph(text);
    }

    // The element of the start tag named `name` at `before` in the source
    // (`startTag`), or of the last one before it (an end tag at `before`),
    // found by counting the tags of that name before it.
    function countedElement(name, before, startTag) {
        const tags = new RegExp('<' + name + '[\\s/>]', 'gi');
        let count = 0;
        tags.lastIndex = 0;
        const upto = source.slice(0, before);
        while (tags.exec(upto))
            ++count;
        if (!startTag)
            count -= 1; // the last one opened before the end tag
        const all = document.getElementsByTagName(name);
        return count >= 0 && count < all.length ? all[count] : null;
    }

    // Text typed between tags changes one text node, changed here without
    // parsing the page again: the stretch [from, to) of the old source, with
    // no markup in it, changed. Only when the live page shows the old stretch
    // exactly where it belongs; otherwise false, and the page is parsed whole.
    function retype(text, from, to) {
        const old = source;
        const start = old.lastIndexOf('>', from - 1) + 1;
        let end = old.indexOf('<', from);
        if (start === 0 || end < 0 || end < to)
            return false;
        const before = old.slice(start, end);
        const after = text.slice(start, end + text.length - old.length);
        if (!before || !after || before.includes('&') || after.includes('&')
            || after.includes('<') || after.includes('>'))
            return false;
        const open = old.lastIndexOf('<', start - 1);
        const tag = /^<(\/?)([a-zA-Z][^\s\/>]*)[^<>]*>$/.exec(old.slice(open, start));
        if (!tag)
            return false;
        const name = tag[2].toLowerCase();
        if (name === 'pre' || name === 'textarea' || name === 'listing' || name === 'script'
            || name === 'template')
            return false;
        let node;
        if (tag[1]) {
            // After an end tag: the text after the element it closes, taken
            // to be the last of that name opened before it.
            const element = countedElement(name, open, false);
            node = element && element.nextSibling;
        } else {
            const element = countedElement(name, open, true);
            node = element && (element.firstChild || null);
            // A void element holds nothing: the text follows it.
            if (element && node === null && element.nextSibling
                && element.nextSibling.nodeType === Node.TEXT_NODE)
                node = element.nextSibling;
        }
        if (!node || node.nodeType !== Node.TEXT_NODE || node.data !== before)
            return false;
        node.data = after;
        source = text;
        if (pointed)
            place(pointed, false);
        return true;
    }

    function morph(text) {
        source = text;
        const parsed = new DOMParser().parseFromString(text, 'text/html');
        morphNode(document.documentElement, parsed.documentElement);
        // The page moved under the outline.
        if (pointed)
            place(pointed, false);
        return true;
    }

    // --- The caret's element -------------------------------------------------

    function element(name, ordinal) {
        const all = document.getElementsByTagName(name);
        return ordinal < all.length ? all[ordinal] : null;
    }

    function outline() {
        if (host && host.isConnected)
            return box;
        host = document.createElement('pagewright-outline');
        own.add(host);
        host.style.cssText = 'all: initial !important; position: absolute !important;'
            + ' left: 0 !important; top: 0 !important; width: 0 !important;'
            + ' height: 0 !important; pointer-events: none !important;'
            + ' z-index: 2147483647 !important;';
        const shadow = host.attachShadow({ mode: 'closed' });
        box = document.createElement('div');
        box.style.cssText = 'position: absolute; box-sizing: border-box; pointer-events: none;'
            + ' border: 2px solid #007acc; border-radius: 2px;'
            + ' box-shadow: 0 0 0 1px rgba(255, 255, 255, 0.8); display: none;';
        shadow.appendChild(box);
        document.documentElement.appendChild(host);
        return box;
    }

    function place(target, scroll) {
        const frame = outline();
        const skip = !target || !target.isConnected || target === document.documentElement
            || target === document.body || target === document.head;
        const rect = skip ? null : target.getBoundingClientRect();
        if (!rect || (rect.width === 0 && rect.height === 0)) {
            frame.style.display = 'none';
            return;
        }
        frame.style.display = 'block';
        frame.style.left = (rect.left + window.scrollX - 2) + 'px';
        frame.style.top = (rect.top + window.scrollY - 2) + 'px';
        frame.style.width = (rect.width + 4) + 'px';
        frame.style.height = (rect.height + 4) + 'px';
        // Only an element wholly out of view is brought in: one partly shown
        // is in view already, and the reader's scroll stays.
        const out = rect.bottom <= 0 || rect.top >= window.innerHeight
            || rect.right <= 0 || rect.left >= window.innerWidth;
        if (scroll && out)
            target.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }

    function point(name, ordinal) {
        pointed = name ? element(name, ordinal) : null;
        place(pointed, true);
    }

    window.addEventListener('resize', () => {
        if (pointed)
            place(pointed, false);
    });

    // --- Clicks in the page ----------------------------------------------------

    function describe(node) {
        const chain = [];
        for (; node && node.nodeType === Node.ELEMENT_NODE && chain.length < 12;
            node = node.parentElement) {
            const name = node.localName;
            const ordinal = Array.prototype.indexOf.call(document.getElementsByTagName(name), node);
            if (ordinal >= 0)
                chain.push([name, ordinal]);
        }
        return chain;
    }

    function scrollToPlace(hash) {
        let name = hash.slice(1);
        try {
            name = decodeURIComponent(name);
        } catch (e) {
        }
        if (!name) {
            window.scrollTo(0, 0);
            return;
        }
        const target = document.getElementById(name) || document.getElementsByName(name)[0];
        if (target)
            target.scrollIntoView();
    }

    document.addEventListener('click', (event) => {
        if (!event.isTrusted || event.button !== 0)
            return;
        const target = event.target instanceof Element ? event.target : event.target.parentElement;
        if (!target)
            return;
        send({ clicked: describe(target) });
        const link = target.closest('a[href], area[href]');
        if (!link)
            return;
        const href = link.getAttribute('href').trim();
        event.preventDefault();
        if (href.startsWith('#'))
            scrollToPlace(href);
        else if (!/^javascript:/i.test(href))
            send({ link: link.href });
    }, true);

    // The program's names, in this world only.
    window.pagewright = { morph: morph, patch: patch, point: point };
})();
