/*
 * Parses XML text into a tree of nodes by recursive descent, and searches, edits, copies and
 * writes such trees. Load reads one element: the markup before its tag, the name, the attributes,
 * the first text, then one nested Load after another until the end tag. The parsing steps take a
 * position and return the one after what they consumed, or null to give up, with errors kept in
 * the XmlParseInfo they share. A node owns its children and attributes; parent, document and owner
 * are plain pointers back, set when something is added.
 */
#include "tool/xml/XmlNode.h"

#include <algorithm>
#include <string_view>

#include "platform/kernel/Format.h"
#include "tool/xml/XmlScan.h"

using namespace xmlscan;

namespace {

// Stores a range into `target` as the parse settings say; an empty range leaves it unchanged.
void storeRange(const wchar_t* start, const wchar_t* end, std::wstring& target,
                const XmlParseInfo& info) {
    const wchar_t* s = start;
    const wchar_t* e = end;
    // The bounds keep both ends inside the range. A blank range shrinks to nothing and then counts
    // as empty, so the target keeps its old text.
    if (info.trimValue) {
        while (s < e && isSpace(*s)) ++s;
        while (e > s && isSpace(e[-1])) --e;
    }
    if (s >= e) {
        return;
    }
    target = rangeText(s, e, info.trimValue, info.escape);
    // Decoding comes last, after the callers have checked the raw text, so a "<" written as "&lt;"
    // is accepted where a bare one is refused.
    if (info.decodeReferences && info.entities) {
        target = info.entities->DecodeReferences(target);
    }
}

// A character as an error text shows it: in quotes when it can be read, else by its code.
std::wstring shown(wchar_t c) {
    const auto code = static_cast<unsigned>(c);
    // Control characters are shown by code even where XML allows them: a tab gives 0x09.
    if (!isXmlChar(c) || code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
        return platform::kernel::formatW(L"0x%02X", code);
    }
    return L"\"" + std::wstring(1, c) + L"\"";
}

// Null and the document give an empty name, so the result of Holder can be passed in as it is.
std::wstring elementName(const _tagXMLNode* node) {
    return node && node->type == xmlElement ? node->name : std::wstring();
}

// Records that XML allows no `what` at `position`, in `element`; always false.
bool refuse(const wchar_t* position, const std::wstring& what, const _tagXMLNode* element,
            XmlParseInfo& info) {
    info.SetError(position, XmlParseInfo::errorCharacter,
                  XmlParseInfo::NotAllowed(what, elementName(element)));
    return false;
}

// True when [start, end) holds only characters XML allows and none of `refused`; otherwise
// records the first other one, in `element`.
bool allowed(const wchar_t* start, const wchar_t* end, const wchar_t* refused,
             const _tagXMLNode* element, XmlParseInfo& info) {
    const wchar_t* bad = findRefused(start, end, refused);
    // The right side runs only when a character was found, and since refuse returns false the
    // whole result is then false.
    return !bad || refuse(bad, shown(*bad), element, info);
}

}  // namespace

// The element an error belongs to. Until Load has read the tag name the node has none, and
// whatever is wrong lies in the enclosing element. Null for a nameless node without a parent.
const _tagXMLNode* _tagXMLNode::Holder() const { return name.empty() ? parent : this; }

// An empty range, or a blank one when values are trimmed, succeeds without touching the value, so
// Load can try again with text that follows a child.
bool _tagXMLNode::ReadText(const wchar_t* start, const wchar_t* end, XmlParseInfo* info) {
    // A "<" can reach a text only through an escape; XML allows none there.
    if (!allowed(start, end, L"<", Holder(), *info)) {
        return false;
    }
    storeRange(start, end, value, *info);
    return true;
}

// `open` is the position of the "<"; the name lies between it and `nameEnd`.
bool _tagXMLNode::NameAllowed(const wchar_t* open, const wchar_t* nameEnd, XmlParseInfo* info) const {
    const wchar_t* bad = findNotName(open + 1, nameEnd);
    if (!bad) {
        return true;
    }
    // A bad character directly after "<" means there is no name at all, reported at the "<"
    // itself. A later one, as in "<a&b>", is reported where it stands, and so is a first character
    // that XML does not allow anywhere. The end is compared first because an empty name has no
    // character of its own to test.
    if (bad == open + 1 && (bad == nameEnd || isXmlChar(*bad))) {
        info->SetError(open, XmlParseInfo::errorNoName, XmlParseInfo::NoName(elementName(Holder())));
        return false;
    }
    return refuse(bad, shown(*bad), Holder(), *info);
}

// Returns the position after the element, or that of an end tag met before any element. Expects a
// node without name or value, as the callers here make it: Clear leaves both alone, and a value
// already present would keep the first text from being read.
const wchar_t* _tagXMLNode::Load(const wchar_t* position, XmlParseInfo* info) {
    Clear();
    const wchar_t* p = position ? findChar(position, L'<', 0) : nullptr;
    // No "<" left means no element. No error is set, so an enclosing Load takes the null as the
    // end of the text.
    if (!p || !*p) {
        return nullptr;
    }
    // What the reader passes over must be XML too.
    if (!allowed(position, p, L"", Holder(), *info)) {
        return nullptr;
    }
    if (p[1] == L'/') {
        return p;  // an end tag belongs to the caller
    }
    bool storedInElement = false;
    p = ParseMarkupRun(p, info, storedInElement);
    // A comment or section stored in the enclosing element ends this call while the node is still
    // nameless. The caller discards the node and goes on from the returned position.
    if (!p || storedInElement) {
        return p;
    }
    // Text between such markup and the next tag is checked but not stored.
    if (*p != L'<') {
        const wchar_t* skipped = p;
        p = findChar(p, L'<', 0);
        if (!*p || !allowed(skipped, p, L"", Holder(), *info)) {
            return nullptr;
        }
        if (p[1] == L'/') {
            return p;
        }
    }

    const wchar_t* nameEnd = findFirstOf(p + 1, L" />\t\r\n");
    if (!nameEnd || !NameAllowed(p, nameEnd, info)) {
        return nullptr;
    }
    // From here on Holder returns this node, so errors name this element instead of its parent.
    name.assign(p + 1, nameEnd);
    p = ParseAttributes(nameEnd, info);
    if (!p) {
        NoteCutShort(info);
        return nullptr;
    }
    // ParseAttributes stops at "/" or ">". A "/" must be followed at once by ">", which ends the
    // element without value or children.
    if (*p == L'/') {
        if (p[1] == L'>') {
            return p + 2;
        }
        info->SetError(p, XmlParseInfo::errorNotClosed, L"Element must be closed.");
        return nullptr;
    }

    // At ">": the text up to the next "<" is the value.
    ++p;
    if (IsBlank(value)) {
        const wchar_t* end = findChar(p, L'<');
        if (!ReadText(p, end, info)) {
            return nullptr;
        }
        p = end;
    }
    // Each turn offers the next piece to a new child. In "<a><b/></a>" the first child becomes b
    // and returns the position of "</a>", which closes this element in the same turn.
    while (p && *p) {
        auto child = std::make_unique<_tagXMLNode>();
        child->parent = this;
        child->document = document;
        child->type = type;
        p = child->Load(p, info);
        // A child that only met an end tag, or passed a comment on to this node, has no name and
        // is dropped. A named one is kept before the check for failure, so this element also holds
        // a child that was read only in part.
        if (!child->name.empty()) {
            children.push_back(std::move(child));
        }
        if (!p) {
            NoteCutShort(info);
            return nullptr;
        }
        if (p[0] == L'<' && p[1] == L'/') {
            const wchar_t* tag = skipSpace(p + 2);
            const wchar_t* tagEnd = findFirstOf(tag, L" >");
            if (!tagEnd) {
                info->SetError(p, XmlParseInfo::errorMissingEndTag, XmlParseInfo::MustBeClosed(name));
                return nullptr;
            }
            if (!allowed(tag, tagEnd, L"", this, *info)) {
                return nullptr;
            }
            std::wstring endName(tag, tagEnd);
            if (endName == name) {
                // After "</a >" the ">" is left to the enclosing element.
                return tagEnd + 1;
            }
            // With forceParse an end tag of another name is stepped over and this element stays
            // open: in "<a></b></a>" the "</b>" is ignored and "</a>" closes the element.
            if (!info->forceParse) {
                info->SetError(p, XmlParseInfo::errorMismatch,
                               platform::kernel::formatW(L"'<%s> ... </%s>' is not wel-formed.",
                                                         name.c_str(), endName.c_str()));
                return nullptr;
            }
            p = tagEnd + 1;
        } else if (IsBlank(value) && *p != L'<') {
            // Text after the first children becomes the value of an element that had none.
            const wchar_t* end = findChar(p, L'<');
            // One run of text is kept. In "<a>x<b/>y</a>" the value stays "x", and the "y" is
            // passed over by the next child's Load on its way to a "<".
            if (!ReadText(p, end, info)) {
                return nullptr;
            }
            p = end;
        }
    }
    if (p && !*p) {
        NoteCutShort(info);  // tolerated: the text ended with this element open
    }
    return p;
}

// As null travels up through the nested calls, the enclosing elements note themselves in turn,
// inner ones before outer ones.
void _tagXMLNode::NoteCutShort(XmlParseInfo* info) const {
    // Without an error, a part that gives up has met the end of the text.
    if (!info->errorOccurred) {
        info->NoteOpenAtEnd(name);
    }
}

// Serves two callers. Without `end` it reads an element's attributes, stops at ">" or "/" and
// returns null on an error or at the end of the text. With `end` it reads an instruction's words
// and starts none at or beyond that position.
const wchar_t* _tagXMLNode::ParseAttributes(const wchar_t* position, XmlParseInfo* info,
                                            const wchar_t* end) {
    const wchar_t* p = position;
    while (*p && (!end || p < end)) {
        p = skipSpace(p);
        if (end && p >= end) {
            return end;
        }
        if (*p == L'>' || *p == L'/') {
            return p;
        }
        if (!*p) {
            break;
        }
        // A name also ends at the line ends and tabs XML allows before "=".
        const wchar_t* nameEnd = findFirstOf(p, L" =\t\r\n");
        if (end && (!nameEnd || nameEnd > end)) {
            // An instruction's last word without a value.
            AddAttribute(std::wstring(p, end), L"");
            return end;
        }
        if (!nameEnd) {
            info->SetError(p, XmlParseInfo::errorAttribute,
                           platform::kernel::formatW(L"<%s> attribute has error ", name.c_str()));
            return nullptr;
        }
        // An instruction's words are free text; an element's attribute names are names, or the
        // tag has run on into what follows it.
        const wchar_t* bad = end ? nullptr : findNotName(p, nameEnd);
        if (bad) {
            refuse(bad, shown(*bad), this, *info);
            return nullptr;
        }
        // Added with an empty value before any "=" is seen, so a bare word stays an attribute: "<a
        // b c="1">" gives b an empty value and c the value 1.
        XmlAttribute* attribute = AddAttribute(std::wstring(p, nameEnd), L"");
        p = skipSpace(nameEnd);
        if (*p != L'=') {
            continue;
        }
        p = skipSpace(p + 1);
        // A quoted value ends at the same kind of quote that opened it, so it may hold the other
        // kind as well as blanks and ">". An unquoted one ends at a blank or ">".
        const bool quoted = *p == L'"' || *p == L'\'';
        const wchar_t* valueStart = quoted ? p + 1 : p;
        const wchar_t* valueEnd = quoted ? findChar(p + 1, *p) : findFirstOfEscaped(p, L" >", info->escape);
        // A "<" in a value is the start of a tag the value ran into.
        if (!end && !allowed(valueStart, valueEnd, L"<", this, *info)) {
            return nullptr;
        }
        storeRange(valueStart, valueEnd, attribute->value, *info);
        // Without a closing quote the value ends at the terminating zero, which must not be
        // stepped over: the loop condition reads it next.
        p = quoted && *valueEnd ? valueEnd + 1 : valueEnd;
    }
    // An element gets here only when the text ended inside its tag. For an instruction, a value
    // that ran up to its end or beyond is brought back to that end.
    return end && p >= end ? end : nullptr;
}

// Consumes instructions, comments, sections and blanks in any order and returns the first position
// that holds none of them. It repeats until a whole round leaves the position unchanged, since an
// instruction may follow a comment.
const wchar_t* _tagXMLNode::ParseMarkupRun(const wchar_t* position, XmlParseInfo* info,
                                           bool& storedInElement) {
    storedInElement = false;
    const wchar_t* p = position;
    const wchar_t* before = nullptr;
    do {
        before = p;
        p = skipSpace(p);
        if (startsWithIgnoringCase(p, L"<?")) {
            p = ParseInstruction(p, info);
            if (!p) {
                return nullptr;
            }
        }
        p = skipSpace(p);
        for (XmlNodeType kind : {xmlComment, xmlCdata}) {
            const wchar_t* opener = kind == xmlComment ? L"<!--" : L"<![CDATA[";
            if (startsWithIgnoringCase(p, opener)) {
                bool stored = false;
                p = ParseSpecial(p, info, kind, stored);
                if (!p) {
                    return nullptr;
                }
                // The run stops here because the text or end tag that may follow belongs to the
                // parent's loop in Load. Directly under the document there is no such text to
                // collect, so the run goes on.
                if (stored && parent && parent->type != xmlDocument) {
                    storedInElement = true;
                    return p;
                }
            }
            p = skipSpace(p);
        }
    } while (p != before);
    return p;
}

const wchar_t* _tagXMLNode::ParseInstruction(const wchar_t* position, XmlParseInfo* info) {
    const wchar_t* after = nullptr;
    const wchar_t* close = findTerminator(position + 2, L"?>", info->escape, after);
    // When the terminator is not found, `after` serves as the end of the content too.
    const wchar_t* end = close ? close : after;
    if (!allowed(position + 2, end, L"", Holder(), *info)) {
        return nullptr;
    }
    // An instruction goes to the document wherever it stands, even inside an element. Without a
    // document it is checked and passed over.
    if (document) {
        const wchar_t* nameStart = position + 2;
        const wchar_t* nameEnd = findFirstOf(nameStart, L" ?>");
        // The search for the end of the name can run beyond the instruction, so it is cut back to
        // the instruction's end.
        if (!nameEnd || nameEnd > end) {
            nameEnd = end;
        }
        auto instruction = std::make_unique<_tagXMLNode>(std::wstring(nameStart, nameEnd), L"");
        instruction->type = xmlInstruction;
        instruction->document = document;
        // The result is not needed, since the terminator has already fixed where parsing resumes.
        // For "<?xml version="1.0"?>" the node is named xml and gets the attribute version with
        // the value 1.0.
        instruction->ParseAttributes(nameEnd, info, end);
        document->AddChild(std::move(instruction));
    }
    return after;
}

const wchar_t* _tagXMLNode::ParseSpecial(const wchar_t* position, XmlParseInfo* info,
                                         XmlNodeType kind, bool& stored) {
    const bool comment = kind == xmlComment;
    // The lengths of "<!--" and "<![CDATA[".
    const wchar_t* contentStart = position + (comment ? 4 : 9);
    const wchar_t* after = nullptr;
    const wchar_t* close = findTerminator(contentStart, comment ? L"-->" : L"]]>", info->escape,
                                          after);
    const wchar_t* contentEnd = close ? close : after;
    // This runs on a node whose own tag is still to come, or on the root after its end, so the
    // content belongs to the parent.
    _tagXMLNode* receiver = parent ? parent : document;
    if (!allowed(contentStart, contentEnd, L"", receiver, *info)) {
        return nullptr;
    }
    // A comment whose end was overwritten runs on to the end of the next one, with every tag
    // between them.
    const std::wstring_view content(contentStart, static_cast<std::size_t>(contentEnd - contentStart));
    if (const auto inner = comment ? content.find(L"<!--") : std::wstring_view::npos;
        inner != std::wstring_view::npos) {
        refuse(contentStart + inner, L"\"<!--\"", receiver, *info);
        return nullptr;
    }
    stored = receiver != nullptr;
    if (receiver) {
        // The content is stored as it stands, without the trimming and decoding that storeRange
        // does; ToXml likewise writes it back without encoding.
        auto node = std::make_unique<_tagXMLNode>(comment ? L"#COMMENT" : L"#CDATA",
                                                  std::wstring(contentStart, contentEnd));
        node->type = kind;
        node->document = document;
        receiver->AddChild(std::move(node));
    }
    return after;
}

// A blank follows each attribute, the last one included, so with double quotes an element is
// written as "<a b="1" >".
std::wstring _tagXMLNode::AttributesToXml(const XmlWriteOptions& options) const {
    std::wstring text;
    for (const auto& attribute : attributes) {
        std::wstring attributeValue =
            options.encodeReferences && options.entities
                ? options.entities->EncodeReferences(attribute->value)
                : attribute->value;
        text += attribute->name + L"=" + options.quote + attributeValue + options.quote + L" ";
    }
    return text;
}

// The options are changed on the way: indentDepth goes up around an element's children and comes
// back down before the return, so the caller finds it as it was.
std::wstring _tagXMLNode::ToXml(XmlWriteOptions& options) const {
    std::wstring text;
    // The line break comes before a node, so the output begins with one. A negative depth is held
    // at 0, because converted to an unsigned size it would ask for a huge number of tabs.
    if (options.newLines) {
        text += L"\r\n";
        text.append(static_cast<std::size_t>(std::max(options.indentDepth, 0)), L'\t');
    }
    switch (type) {
        case xmlDocument:
            for (const auto& child : children) {
                text += child->ToXml(options);
            }
            break;
        case xmlInstruction:
            text += L"<?" + name + (attributes.empty() ? L"" : L" ") + AttributesToXml(options) +
                    L"?>";
            break;
        case xmlComment:
            text += L"<!--" + value + L"-->";
            break;
        case xmlCdata:
            text += L"<![CDATA[" + value + L"]]>";
            break;
        case xmlElement: {
            text += L"<" + name + (attributes.empty() ? L"" : L" ") + AttributesToXml(options);
            if (children.empty() && value.empty()) {
                text += L"/>";
                break;
            }
            text += L">";
            // Only an element with children is spread over lines; one with a value alone stays on
            // one line, as "<a>x</a>".
            const bool raised = options.newLines && !children.empty();
            if (raised) {
                ++options.indentDepth;
            }
            // Children are written before the value wherever the text stood when read:
            // "<a>x<b/></a>" comes out as "<a><b/>x</a>" without line breaks.
            for (const auto& child : children) {
                text += child->ToXml(options);
            }
            if (!value.empty()) {
                if (raised) {
                    text += L"\r\n";
                    text.append(static_cast<std::size_t>(std::max(options.indentDepth, 0)), L'\t');
                }
                text += options.encodeReferences && options.entities
                            ? options.entities->EncodeReferences(value)
                            : value;
            }
            if (raised) {
                text += L"\r\n";
                // The depth is still raised here, so one less puts the end tag under its start
                // tag: at depth 0, the children get one tab and the end tag none.
                text.append(static_cast<std::size_t>(std::max(options.indentDepth - 1, 0)), L'\t');
            }
            text += L"</" + name + L">";
            if (raised) {
                --options.indentDepth;
            }
            break;
        }
    }
    return text;
}

// Joins the text of the whole subtree, leaving out comments and instructions. As in ToXml, an
// element's children come before its own value.
std::wstring _tagXMLNode::InnerText(const XmlWriteOptions& options) const {
    switch (type) {
        case xmlDocument: {
            std::wstring text;
            for (const auto& child : children) {
                text += child->InnerText(options);
            }
            return text;
        }
        case xmlInstruction:
        case xmlComment:
            return {};
        case xmlCdata:
            return value;
        case xmlElement:
            break;
    }
    if (children.empty() && value.empty()) {
        return {};
    }
    std::wstring text;
    // The caller's options reach only this element's own value; everything below it is read with
    // the default ones. A document, by contrast, hands the caller's options on to its children.
    const XmlWriteOptions defaults;
    for (const auto& child : children) {
        text += child->InnerText(defaults);
    }
    text += options.encodeReferences && options.entities
                ? options.entities->EncodeReferences(value)
                : value;
    return text;
}

// Names are compared exactly. AddAttribute accepts duplicates, of which this returns the first;
// FindAttributes returns them all.
XmlAttribute* _tagXMLNode::FindAttribute(const std::wstring& attributeName) const {
    for (const auto& attribute : attributes) {
        if (attribute->name == attributeName) {
            return attribute.get();
        }
    }
    return nullptr;
}

// Null means no such attribute, unlike a pointer to an empty value. The pointer leads into the
// attribute and lasts no longer than it does.
const std::wstring* _tagXMLNode::AttributeValue(const std::wstring& attributeName) const {
    XmlAttribute* attribute = FindAttribute(attributeName);
    return attribute ? &attribute->value : nullptr;
}

std::vector<XmlAttribute*> _tagXMLNode::FindAttributes(const std::wstring& attributeName) const {
    std::vector<XmlAttribute*> found;
    for (const auto& attribute : attributes) {
        if (attribute->name == attributeName) {
            found.push_back(attribute.get());
        }
    }
    return found;
}

_tagXMLNode* _tagXMLNode::ChildAt(std::size_t index) const {
    return index < children.size() ? children[index].get() : nullptr;
}

// Copies the pointers, not the nodes, so a caller can add or remove children while going through
// the list. The nodes stay owned by this one.
std::vector<_tagXMLNode*> _tagXMLNode::ChildrenCopy() const {
    std::vector<_tagXMLNode*> copy;
    for (const auto& child : children) {
        copy.push_back(child.get());
    }
    return copy;
}

std::vector<_tagXMLNode*> _tagXMLNode::ChildrenNamed(const std::wstring& childName) const {
    std::vector<_tagXMLNode*> named;
    for (const auto& child : children) {
        if (child->name == childName) {
            named.push_back(child.get());
        }
    }
    return named;
}

_tagXMLNode* _tagXMLNode::FirstChild(const std::wstring& childName) const {
    for (const auto& child : children) {
        if (child->name == childName) {
            return child.get();
        }
    }
    return nullptr;
}

const std::wstring* _tagXMLNode::FirstChildValue(const std::wstring& childName) const {
    _tagXMLNode* child = FirstChild(childName);
    return child ? &child->value : nullptr;
}

// A missing child and a child without text both give an empty string; FirstChild tells them apart.
std::wstring _tagXMLNode::FirstChildText(const std::wstring& childName,
                                         const XmlWriteOptions& options) const {
    _tagXMLNode* child = FirstChild(childName);
    return child ? child->InnerText(options) : std::wstring();
}

XmlAttribute* _tagXMLNode::ChildAttribute(const std::wstring& childName,
                                          const std::wstring& attributeName) const {
    _tagXMLNode* child = FirstChild(childName);
    return child ? child->FindAttribute(attributeName) : nullptr;
}

const std::wstring* _tagXMLNode::ChildAttributeValue(const std::wstring& childName,
                                                     const std::wstring& attributeName) const {
    XmlAttribute* attribute = ChildAttribute(childName, attributeName);
    return attribute ? &attribute->value : nullptr;
}

// Searches depth first, so a match deep inside an earlier child wins over a later direct child: in
// "<a><b><c/></b><c/></a>" the c within b is found.
_tagXMLNode* _tagXMLNode::FindDescendant(const std::wstring& descendantName) const {
    for (const auto& child : children) {
        if (child->name == descendantName) {
            return child.get();
        }
        if (!child->children.empty()) {
            if (_tagXMLNode* found = child->FindDescendant(descendantName)) {
                return found;
            }
        }
    }
    return nullptr;
}

XmlAttribute* _tagXMLNode::AttributeAt(std::size_t index) const {
    return index < attributes.size() ? attributes[index].get() : nullptr;
}

// The new node belongs to no tree until AddChild gives it a parent and a document.
std::unique_ptr<_tagXMLNode> _tagXMLNode::NewNode(std::wstring nodeName, std::wstring nodeValue) {
    return std::make_unique<_tagXMLNode>(std::move(nodeName), std::move(nodeValue));
}

std::unique_ptr<XmlAttribute> _tagXMLNode::NewAttribute(std::wstring attributeName,
                                                        std::wstring attributeValue) {
    auto attribute = std::make_unique<XmlAttribute>();
    attribute->name = std::move(attributeName);
    attribute->value = std::move(attributeValue);
    return attribute;
}

// Takes ownership of a node that must not be null. The returned pointer stays valid when the
// vector grows, because only the owning pointers move.
_tagXMLNode* _tagXMLNode::AddChild(std::unique_ptr<_tagXMLNode> node) {
    node->parent = this;
    node->document = document;
    children.push_back(std::move(node));
    return children.back().get();
}

_tagXMLNode* _tagXMLNode::AddChild(std::wstring nodeName, std::wstring nodeValue) {
    return AddChild(NewNode(std::move(nodeName), std::move(nodeValue)));
}

XmlAttribute* _tagXMLNode::AddAttribute(std::unique_ptr<XmlAttribute> attribute) {
    attribute->owner = this;
    attributes.push_back(std::move(attribute));
    return attributes.back().get();
}

XmlAttribute* _tagXMLNode::AddAttribute(std::wstring attributeName, std::wstring attributeValue) {
    return AddAttribute(NewAttribute(std::move(attributeName), std::move(attributeValue)));
}

// The detached node is dropped at once, which destroys it with its subtree. Pointers to it are
// then dead; false means it was no direct child and nothing changed.
bool _tagXMLNode::RemoveChild(_tagXMLNode* node) { return DetachChild(node) != nullptr; }

bool _tagXMLNode::RemoveAttribute(XmlAttribute* attribute) {
    return DetachAttribute(attribute) != nullptr;
}

// Looks by address among the direct children only and hands ownership to the caller, or returns
// null when the node is not there.
std::unique_ptr<_tagXMLNode> _tagXMLNode::DetachChild(_tagXMLNode* node) {
    auto it = std::find_if(children.begin(), children.end(),
                           [node](const auto& child) { return child.get() == node; });
    if (it == children.end()) {
        return nullptr;
    }
    // Moved out first, because erasing a slot that still owned the node would destroy it.
    std::unique_ptr<_tagXMLNode> detached = std::move(*it);
    children.erase(it);
    return detached;
}

std::unique_ptr<XmlAttribute> _tagXMLNode::DetachAttribute(XmlAttribute* attribute) {
    auto it = std::find_if(attributes.begin(), attributes.end(),
                           [attribute](const auto& held) { return held.get() == attribute; });
    if (it == attributes.end()) {
        return nullptr;
    }
    std::unique_ptr<XmlAttribute> detached = std::move(*it);
    attributes.erase(it);
    return detached;
}

// Copies the node without its children. It takes over the parent pointer too, but is not entered
// among that parent's children. `other` must not lie below this node, since Clear destroys
// everything there.
void _tagXMLNode::CopyFrom(const _tagXMLNode& other) {
    Clear();
    name = other.name;
    value = other.value;
    type = other.type;
    parent = other.parent;
    document = other.document;
    for (const auto& attribute : other.attributes) {
        AddAttribute(attribute->name, attribute->value);
    }
}

void _tagXMLNode::CopyTree(const _tagXMLNode& other) {
    // Copying a node onto itself would clear the very children and attributes to be copied.
    if (&other == this) {
        return;
    }
    CopyFrom(other);
    for (const auto& child : other.children) {
        auto copy = std::make_unique<_tagXMLNode>();
        copy->CopyTree(*child);
        // Replaces the parent that CopyFrom took from the original, so the copied child points to
        // this node.
        AddChild(std::move(copy));
    }
}

// The copy is finished before it is added, so `other` may be this node or one of its ancestors
// without the copy running into itself.
_tagXMLNode* _tagXMLNode::AddChildTree(const _tagXMLNode& other) {
    auto copy = std::make_unique<_tagXMLNode>();
    copy->CopyTree(other);
    return AddChild(std::move(copy));
}

// Destroys the subtree and the attributes; name, value, type and the pointers to parent and
// document stay.
void _tagXMLNode::Clear() {
    children.clear();
    attributes.clear();
}
