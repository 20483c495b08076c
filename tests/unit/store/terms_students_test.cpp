/*
 * Checks terms, students and text storage through the store's own calls, each test on a new
 * database from the fixture. Most tests write through db_ and read the result back, comparing
 * whole records so that an unexpected change in another field shows up too. Refused writes are
 * followed by a second read to prove that the earlier state survived. One test reaches past the
 * store with RawExec to plant a trigger that makes a write fail halfway through a batch.
 */
#include "store_fixture.hpp"

namespace ruro::store::testing {
namespace {

using List = std::vector<std::string>;

// Turns terms into their keys, with " *" after a current one, so a single comparison checks both
// the order and which term is current.
List Keys(const std::vector<models::Term>& terms) {
  List keys;
  for (const auto& t : terms) keys.push_back(t.Key + (t.Current ? " *" : ""));
  return keys;
}

TEST_F(StoreTest, TermsAreCreatedNotCurrentAndSwitchedOneAtATime) {
  // The key and the true flag passed in are both ignored: the listing shows a key built from year
  // and label, and a term that is not current.
  ASSERT_TRUE(db_->CreateTerm({"ignored key", "2025-2026", "Term 1", "2025-12-18", "2026-01-13", true}));
  auto terms = db_->ListTerms();
  ASSERT_TRUE(terms) << terms.error().message();
  EXPECT_EQ(*terms, (std::vector<models::Term>{
                        {"2025-2026 Term 1", "2025-2026", "Term 1", "2025-12-18", "2026-01-13", false}}));
  auto current = db_->CurrentTerm();
  ASSERT_TRUE(current);
  // The call succeeds but holds no value: having no current term is a normal answer, not an error.
  EXPECT_FALSE(current->has_value());

  AddTerm("2025-2026", "Term 2");
  // The key is the two texts as given, joined by one blank.
  AddTerm(" 2026 ", "Term 1 ");
  // The first key comes twice to show that switching to the term that is already current succeeds.
  for (const char* key : {"2025-2026 Term 1", "2025-2026 Term 1", "2025-2026 Term 2"}) {
    ASSERT_TRUE(db_->SetCurrentTerm(key)) << key;
    current = db_->CurrentTerm();
    ASSERT_TRUE(current && current->has_value());
    EXPECT_EQ((*current)->Key, key);
    EXPECT_TRUE((*current)->Current);
  }
  // The one star shows that each switch cleared the earlier term. " 2026 " and "Term 1 " keep
  // their own blanks around the joining one, hence two blanks inside the last key.
  EXPECT_EQ(Keys(*db_->ListTerms()), (List{"2025-2026 Term 1", "2025-2026 Term 2 *", " 2026  Term 1 "}));

  // Keys match by exact case, so a lower-case "term" names no term.
  EXPECT_EQ(ErrorText(db_->SetCurrentTerm("2025-2026 term 1")), "no such term \"2025-2026 term 1\"");
  EXPECT_EQ(Keys(*db_->ListTerms()), (List{"2025-2026 Term 1", "2025-2026 Term 2 *", " 2026  Term 1 "}))
      << "a refused switch keeps the current term";

  EXPECT_EQ(ErrorText(db_->CreateTerm({"", "2025-2026", "Term 2", "", "", false})),
            "create term \"2025-2026 Term 2\": UNIQUE constraint failed: terms.key");
  EXPECT_EQ(db_->ListTerms()->size(), 3u);
}

TEST_F(StoreTest, PreviousTermFollowsCreationOrder) {
  AddTerm("2025-2026", "Term 1");
  AddTerm("2025-2026", "Term 2");
  AddTerm("2024-2025", "Term 3");  // created last, for an earlier year
  // An empty want covers two situations with the same answer: the first term created and a key
  // that does not exist.
  const struct {
    std::string key;
    std::optional<std::string> want;
  } kCases[] = {
      {"2025-2026 Term 1", std::nullopt},
      {"2025-2026 Term 2", "2025-2026 Term 1"},
      {"2024-2025 Term 3", "2025-2026 Term 2"},
      {"2026-2027 Term 1", std::nullopt},
  };
  for (const auto& c : kCases) {
    auto prev = db_->PreviousTerm(c.key);
    ASSERT_TRUE(prev) << prev.error().message();
    ASSERT_EQ(prev->has_value(), c.want.has_value()) << c.key;
    if (c.want) {
      EXPECT_EQ((*prev)->Key, *c.want) << c.key;
    }
  }
}

TEST_F(StoreTest, StudentIdentityAndFullRecord) {
  const models::Student full{"s1", "Ama Mensah", "JHS 1", "F", 13, "Red House", "/photos/s1.png"};
  ASSERT_TRUE(db_->SaveStudent(full));
  // The identity update changes name and class and leaves the other fields of s1 as the full save
  // set them.
  ASSERT_TRUE(db_->UpsertStudentIdentity("s1", "Ama K. Mensah", "JHS 2"));
  auto got = db_->GetStudent("s1");
  ASSERT_TRUE(got && got->has_value());
  EXPECT_EQ(**got, (models::Student{"s1", "Ama K. Mensah", "JHS 2", "F", 13, "Red House", "/photos/s1.png"}));

  ASSERT_TRUE(db_->UpsertStudentIdentity("s2", "Kofi", "JHS 1"));
  got = db_->GetStudent("s2");
  ASSERT_TRUE(got && got->has_value());
  // A student first created by identity gets empty texts and 0 for the rest.
  EXPECT_EQ(**got, (models::Student{"s2", "Kofi", "JHS 1", "", 0, "", ""}));

  // Unlike the identity update, a full save overwrites everything, so blanks here erase the
  // earlier values.
  const models::Student replaced{"s1", "Ama", "JHS 3", "", 0, "", ""};
  ASSERT_TRUE(db_->SaveStudent(replaced));
  EXPECT_EQ(**db_->GetStudent("s1"), replaced);

  // Ids are case-sensitive, and an unknown id is a success without a value.
  got = db_->GetStudent("S1");
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->has_value());
}

TEST_F(StoreTest, StudentsByIDs) {
  AddStudent("s1", "Ama", "JHS 1");
  AddStudent("s2", "Kofi", "JHS 2");
  // Unknown ids drop out and the repeated "s2" counts once, since the answer is a set.
  auto ids = db_->ExistingStudentIDs({"s2", "ghost", "s1", "s2"});
  ASSERT_TRUE(ids) << ids.error().message();
  EXPECT_EQ(*ids, (IDSet{"s1", "s2"}));
  auto students = db_->GetStudentsByIDs({"ghost", "s2"});
  ASSERT_TRUE(students) << students.error().message();
  ASSERT_EQ(students->size(), 1u);
  EXPECT_EQ(students->at("s2").Name, "Kofi");

  // A whole school in one call: one placeholder per id.
  List many;
  for (int i = 0; i < 2000; ++i) many.push_back("id" + std::to_string(i));
  // None of the 2000 generated ids exists, so the one found must be this last entry.
  many.push_back("s1");
  auto found = db_->ExistingStudentIDs(many);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, IDSet{"s1"});
}

TEST_F(StoreTest, StudentsOfAClassInByteOrderOfName) {
  // In UTF-8 bytes, capitals come before small letters and "Ɛ" starts above all ASCII, so "Zed"
  // precedes "abena" and "Ɛsi" is last.
  for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
           {"1", "abena"}, {"2", "Zed"}, {"3", "Ɛsi"}, {"4", "Ama"}, {"5", "Kofi"}}) {
    AddStudent(id, name, "JHS 1");
  }
  AddStudent("6", "Yaw", "JHS 2");
  auto got = db_->ListStudentsByClass("JHS 1");
  ASSERT_TRUE(got) << got.error().message();
  List names;
  for (const auto& s : *got) names.push_back(s.Name);
  EXPECT_EQ(names, (List{"Ama", "Kofi", "Zed", "abena", "Ɛsi"}));
  // Class names must match exactly: another case, a doubled blank, a trailing blank or a mere
  // prefix finds nobody.
  for (const char* other : {"jhs 1", "JHS  1", "JHS 1 ", "JHS"}) {
    got = db_->ListStudentsByClass(other);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->empty()) << other;
  }
}

TEST_F(StoreTest, PromotionMovesAllOrNone) {
  AddStudent("s1", "Ama", "JHS 1");
  AddStudent("s2", "Kofi", "JHS 1");
  AddStudent("s3", "Esi", "JHS 2");
  // An empty batch is accepted.
  ASSERT_TRUE(db_->PromoteStudents({}));
  // The unknown id is skipped without failing the batch. s3 leaves JHS 2 as s1 enters, so that
  // class ends up with one student.
  ASSERT_TRUE(db_->PromoteStudents({{"s1", "JHS 2"}, {"s3", "JHS 3"}, {"ghost", "JHS 2"}}));
  auto jhs2 = db_->ListStudentsByClass("JHS 2");
  ASSERT_TRUE(jhs2);
  ASSERT_EQ(jhs2->size(), 1u);
  EXPECT_EQ((*jhs2)[0].ID, "s1");
  EXPECT_EQ((*db_->GetStudent("s3"))->Class, "JHS 3");

  // Another program's rule refuses one move: the others are undone with it.
  RawExec(path_,
          "CREATE TRIGGER no_graduates BEFORE UPDATE OF class ON students WHEN NEW.class = 'Graduated' "
          "BEGIN SELECT RAISE(ABORT, 'no graduates yet'); END");
  // The refused move sits between two valid ones. RAISE(ABORT) by itself undoes just the statement
  // it stops, so finding s1 still in JHS 2 shows that the whole batch is rolled back.
  EXPECT_EQ(ErrorText(db_->PromoteStudents({{"s1", "JHS 3"}, {"s2", "Graduated"}, {"s3", "JHS 1"}})),
            "promote student \"s2\": no graduates yet");
  EXPECT_EQ((*db_->GetStudent("s1"))->Class, "JHS 2");
  EXPECT_EQ((*db_->GetStudent("s2"))->Class, "JHS 1");
  EXPECT_EQ((*db_->GetStudent("s3"))->Class, "JHS 3");
}

// Texts travel byte for byte, whatever they hold.
TEST_F(StoreTest, TextsAreStoredByteForByte) {
  const List kTexts = {
      "Ama \"Kuukua\" Mensah",
      "100% %d %s %v %w",
      "C:\\photos\\ama.png",
      "Ɛsi Ɔforiwaa ŋ",
      "Kofi 🎓👩🏾‍🏫",
      "O'Neil'; DROP TABLE students; --",
      "tab\there\nnew line",
      " padded ",
      "",
  };
  ASSERT_TRUE(db_->GetSettings());
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    const std::string& text = kTexts[i];
    // The index keeps ids distinct, and appending the text puts the awkward characters in the id
    // as well.
    const std::string id = "id-" + std::to_string(i) + text;
    SCOPED_TRACE(text);
    AddStudent(id, text, text);
    // Each text serves as a class name once, so its class holds exactly this round's student.
    auto in_class = db_->ListStudentsByClass(text);
    ASSERT_TRUE(in_class);
    ASSERT_EQ(in_class->size(), 1u);
    EXPECT_EQ((*in_class)[0].Name, text);
    EXPECT_EQ((*in_class)[0].ID, id);

    // A new year per round keeps the keys unique, and listing in creation order puts this term at
    // the back. With the empty text the key ends in the joining blank, "2008 ".
    const std::string key = AddTerm(std::to_string(2000 + i), text);
    auto terms = db_->ListTerms();
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->back().Label, text);
    EXPECT_EQ(terms->back().Key, key);

    auto s = db_->GetSettings();
    ASSERT_TRUE(s);
    s->School.Name = text;
    s->Classes = {{text, "JHS", text, text}};
    // Index 2 relies on the settings having at least three level entries.
    s->LevelSubjects[2].Subjects = List{text};
    s->LevelSubjects[2].CoreSubjects = List{text};
    ASSERT_TRUE(db_->SaveSettings(*s));
    auto back = db_->GetSettings();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *s);

    models::StudentTermMeta meta{id, key, 1, 2, text, text, text, text, text, text};
    ASSERT_TRUE(db_->SaveStudentTermMeta(meta));
    EXPECT_EQ(db_->GetStudentTermMeta(id, key)->meta, meta);

    const models::ScoreRecord score{id, text, text, key, 1, 2, text, At(1797343503, 0, 0, "GMT")};
    ASSERT_TRUE(db_->UpsertScoreRecords({score}, false));
    EXPECT_EQ(*db_->ListScoreRecords(text, text, key), std::vector<models::ScoreRecord>{score});
  }
  // Quoted in a message the way the user sees it.
  EXPECT_EQ(ErrorText(db_->CreateTerm({"", "2003", "Ɛsi Ɔforiwaa ŋ", "", "", false})),
            "create term \"2003 Ɛsi Ɔforiwaa ŋ\": UNIQUE constraint failed: terms.key");
  // A double quote inside the key appears in the message with a backslash before it, while the
  // letters in the case above stay unescaped.
  EXPECT_EQ(ErrorText(db_->CreateTerm({"", "2000", "Ama \"Kuukua\" Mensah", "", "", false})),
            "create term \"2000 Ama \\\"Kuukua\\\" Mensah\": UNIQUE constraint failed: terms.key");
}

}  // namespace
}  // namespace ruro::store::testing
