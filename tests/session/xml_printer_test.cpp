// The ledger's printer must write exactly what TinyXML's own printer writes: the
// ledger is a stored file, and other readers of it know TinyXML's form.
#include "session/xml_printer.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "platform/file_replacement.h"
#include "session/xml_document.h"
#include "tests/support/temp_folder.h"

namespace {

std::string PrintedByTinyXml(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.CStr();
}

std::string PrintedByOurs(const TiXmlDocument& document) {
    XmlPrinter printer;
    document.Accept(&printer);
    return printer.Text();
}

TEST(XmlPrinter, PrintsParsedDocumentsAsTinyXmlDoes) {
    const char* documents[] = {
        // A ledger as the run saves it.
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"
        "<root name=\"Quillo\" filecount=\"2\" startexe=\"QuilloGameCenter.exe\">"
        "<item name=\"data\\maps\\一.pak\" size=\"12\" version=\"3\" sha256=\"ab\" />"
        "<item name=\"b.dat.zlib\" size=\"0\" version=\"0\"/></root>",
        // Every byte TinyXML escapes, in names and values, and both quotes.
        "<r a=\"&amp;&lt;&gt;&apos;x&#x09;y&#x01;z\" b='say \"hi\"' c=\"it&apos;s\" />",
        // Text alone in its element stays on its line; mixed content does not.
        "<r><a>one &amp; two</a><b>text<c /></b><d><![CDATA[<raw & kept>]]></d></r>",
        // Comments, unknown nodes, nesting, a declaration with every part.
        "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>"
        "<!-- note --><!DOCTYPE r><r><x><y><z k=\"v\">deep</z></y></x><!--in--></r>",
        // Empty values, an empty element with children removed later, text only.
        "<r empty=\"\"><e></e></r>",
    };
    for (const char* text : documents) {
        TiXmlDocument document;
        document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(document.Error()) << text << ": " << document.ErrorDesc();
        EXPECT_EQ(PrintedByOurs(document), PrintedByTinyXml(document)) << text;
    }
}

// Values set by the program may hold what no parsed document would: raw control
// bytes, quotes of both kinds, bytes above 127.
TEST(XmlPrinter, PrintsBuiltDocumentsAsTinyXmlDoes) {
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    auto* root = new TiXmlElement("root");
    document.LinkEndChild(root);
    std::string everyByte;
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    const std::string values[] = {"", "plain", "a\"b'c", "'", "\"", everyByte, "名字 &x;"};
    for (const std::string& value : values) {
        auto* item = new TiXmlElement("item");
        item->SetAttribute("name", value);
        item->SetAttribute("a\tb", "n");
        item->LinkEndChild(new TiXmlText(value));
        root->LinkEndChild(item);
    }
    root->LinkEndChild(new TiXmlElement("last"));
    EXPECT_EQ(PrintedByOurs(document), PrintedByTinyXml(document));
}

// Both steps of a save, with the flush of the file system between them.
bool SaveChanged(XmlDocument& document, const std::vector<const TiXmlElement*>& changed) {
    const std::string folder = document.Path().substr(0, document.Path().rfind('/') + 1);
    std::optional<platform::FileReplacement> prepared = document.PrepareSaveChanged(changed);
    return prepared && !platform::FlushFileSystems({folder}) && document.CommitSave(*prepared);
}

// A ledger saved after each group of files prints only the items that changed;
// the file must hold what a whole save would, whatever the changes did to the
// items' lengths, and a document changed otherwise is printed whole.
TEST(XmlDocument, SavingOnlyTheChangedItemsWritesWhatAWholeSaveWould) {
    TempFolder folder;
    XmlDocument ledger(folder / "update.xml");
    ASSERT_TRUE(ledger.LoadText(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><root name=\"Quillo\">"
        "<item name=\"a\" size=\"0\" version=\"0\" /><!-- kept -->"
        "<item name=\"b\" size=\"0\" version=\"0\" /><item name=\"c\" size=\"0\" version=\"0\" />"
        "<item name=\"d\" size=\"0\" version=\"0\" /></root>"));
    const auto wholeSave = [&ledger] { return "\xEF\xBB\xBF" + PrintedByTinyXml(ledger); };
    std::vector<TiXmlElement*> items;
    for (TiXmlElement* item = ledger.RootElement()->FirstChildElement(); item;
         item = item->NextSiblingElement())
        items.push_back(item);
    ASSERT_EQ(items.size(), 4u);

    // Changed before any whole save: there is nothing to print again from.
    items[1]->SetAttribute("version", "first");
    ASSERT_TRUE(SaveChanged(ledger, {items[1]}));
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), wholeSave());

    items[0]->SetAttribute("size", "123456789");
    items[3]->SetAttribute("version", "with \"quotes\" & <marks>");
    ASSERT_TRUE(SaveChanged(ledger, {items[3], items[0], items[3]}));
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), wholeSave());

    items[0]->SetAttribute("size", "1");
    items[2]->SetAttribute("version", "a much longer version than before it");
    ASSERT_TRUE(SaveChanged(ledger, {items[0], items[2]}));
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), wholeSave());

    // An item added or removed at an end changes the children: printed whole.
    auto* added = new TiXmlElement("item");
    added->SetAttribute("name", "e");
    ledger.RootElement()->LinkEndChild(added);
    ASSERT_TRUE(SaveChanged(ledger, {added}));
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), wholeSave());
    ledger.RootElement()->RemoveChild(added);
    items[1]->SetAttribute("size", "2");
    ASSERT_TRUE(SaveChanged(ledger, {items[1]}));
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), wholeSave());

    // Loaded again, the document's nodes are new ones.
    ASSERT_TRUE(ledger.LoadText("<root><item name=\"z\" version=\"1\" /></root>"));
    TiXmlElement* reloaded = ledger.RootElement()->FirstChildElement();
    reloaded->SetAttribute("version", "2");
    ASSERT_TRUE(SaveChanged(ledger, {reloaded}));
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), wholeSave());

    // A save prepared and dropped changes nothing on the disk.
    const std::string saved = ReadFileBytes(folder / "update.xml");
    reloaded->SetAttribute("version", "3");
    ASSERT_TRUE(ledger.PrepareSaveChanged({reloaded}).has_value());
    EXPECT_EQ(ReadFileBytes(folder / "update.xml"), saved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1)
        << "the dropped save left its temporary file";
}

}  // namespace
