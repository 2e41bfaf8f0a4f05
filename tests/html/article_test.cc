// The article's forms: which one it holds after each request, and that the
// tree it hands out is always the one parsing its text gives.
#include "html/article.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo::html {
namespace {

// Renders doc and fails the test if it cannot. The empty string then keeps the comparison that
// follows running.
std::string written(const FragmentDoc& doc) {
  auto text = renderFragment(doc);
  EXPECT_TRUE(text.has_value());
  return text ? *text : "";
}

TEST(ArticleTest, TextIsParsedOnceAndKeptWhileUnchanged) {
  // Starts from text only; no tree exists until one is asked for.
  Article article(std::string("<p>a</p>"));
  EXPECT_TRUE(article.hasText());
  EXPECT_FALSE(article.hasTree());
  auto tree = article.tree();
  ASSERT_TRUE(tree.has_value());
  EXPECT_TRUE(article.hasText() && article.hasTree() && article.agree());
  auto again = article.tree();
  ASSERT_TRUE(again.has_value());
  // The second call returns the same tree, because the text has not changed since the first parse.
  EXPECT_EQ(*again, *tree);  // no second parse
}

TEST(ArticleTest, AnEditedTreeIsTheArticleUntilWritten) {
  Article article(std::string("<p>a</p>"));
  // Asking to edit makes the tree the only valid form: the text is dropped and the two forms no
  // longer agree.
  auto tree = article.editTree();
  ASSERT_TRUE(tree.has_value());
  EXPECT_FALSE(article.hasText());
  EXPECT_FALSE(article.agree());
  setAttr(fragmentRoot(**tree)->firstChild(), "class", "x");
  auto text = article.text();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(**text, "<p class=\"x\">a</p>");
  // It reads back as it is: the tree is kept for the next tree stage.
  EXPECT_TRUE(article.hasTree() && article.agree());
  auto next = article.editTree();
  ASSERT_TRUE(next.has_value());
  // The tree written out is kept and served again.
  EXPECT_EQ(*next, *tree);
}

TEST(ArticleTest, AnEditedTreeThatWouldNotReadBackIsReplacedByTheParseOfItsText) {
  Article article(std::string("<svg><a href=\"x\">t</a></svg>"));
  auto tree = article.editTree();
  ASSERT_TRUE(tree.has_value());
  Node* svg = fragmentRoot(**tree)->firstChild();
  // A <sup> inside <svg> is written out but does not parse back into the same tree, so text()
  // drops the edited tree.
  appendChild(svg, newElement(**tree, "sup"));
  auto text = article.text();
  ASSERT_TRUE(text.has_value());
  const std::string wrote = **text;
  EXPECT_FALSE(article.hasTree());
  auto reparsed = article.tree();
  ASSERT_TRUE(reparsed.has_value());
  auto direct = newFragmentDoc(wrote);
  ASSERT_TRUE(direct.has_value());
  // The tree served afterwards is the fresh parse of the written text, not the edited one.
  EXPECT_EQ(written(**reparsed), written(*direct));
  EXPECT_TRUE(article.agree());
}

TEST(ArticleTest, SettingTextDropsTheTreeAndForgettingWritesItFirst) {
  Article article(std::string("<p>a</p>"));
  auto tree = article.editTree();
  ASSERT_TRUE(tree.has_value());
  appendChild(fragmentRoot(**tree), newElement(**tree, "hr"));
  // forgetTree writes the edit into text before dropping the tree, so the added <hr/> survives.
  ASSERT_TRUE(article.forgetTree().has_value());
  EXPECT_FALSE(article.hasTree());
  ASSERT_TRUE(article.text().has_value());
  EXPECT_EQ(**article.text(), "<p>a</p><hr/>");

  // Setting the text discards any tree.
  article.setText("<b>x</b>");
  EXPECT_FALSE(article.hasTree());
  EXPECT_EQ(**article.text(), "<b>x</b>");
}

TEST(ArticleTest, AParsedTreeIsUsedAsItIs) {
  auto doc = newFragmentDoc("<p>a</p>");
  ASSERT_TRUE(doc.has_value());
  const Node* root = fragmentRoot(*doc);
  Article article(std::move(*doc));
  EXPECT_TRUE(article.agree());
  EXPECT_FALSE(article.hasText());
  auto tree = article.tree();
  ASSERT_TRUE(tree.has_value());
  // The tree given at construction is served as is, the same root, not a re-parse.
  EXPECT_EQ(fragmentRoot(**tree), root);
  EXPECT_FALSE(article.hasText());  // nothing written to get it
}

TEST(ArticleTest, ErrorsLeaveTheArticleAsItWas) {
  std::string tag = "<p";
  // One more than ten thousand attributes on a single tag: the parse is refused.
  for (int i = 0; i < 10001; ++i) tag += " a" + std::to_string(i);
  Article refused(tag + ">x</p>");
  EXPECT_FALSE(refused.editTree().has_value());
  // The refused parse leaves the text in place.
  EXPECT_TRUE(refused.hasText());

  // A void element with children cannot be written.
  auto doc = newFragmentDoc("<p>a</p>");
  ASSERT_TRUE(doc.has_value());
  Article unwritable(std::move(*doc));
  auto tree = unwritable.editTree();
  ASSERT_TRUE(tree.has_value());
  Node* br = newElement(**tree, "br");
  appendChild(br, textNode(**tree, "x"));
  appendChild(fragmentRoot(**tree), br);
  // Writing fails, and tree() also fails because the tree cannot be checked against a text.
  EXPECT_FALSE(unwritable.text().has_value());
  EXPECT_FALSE(unwritable.tree().has_value());
  // After the failures, the edited tree is still held.
  EXPECT_TRUE(unwritable.hasTree());
}

}  // namespace
}  // namespace quillo::html
