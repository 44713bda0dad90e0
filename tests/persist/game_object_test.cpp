// game_object, its field kinds and the saved collections: round trips through the MongoDB
// stand-in, the read rules per type code, change tracking, partial updates of containers,
// wrongly typed stored documents and failed saves.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture_logger.h"
#include "mongo_standin.h"
#include "sshare/db/db_base.h"
#include "sshare/db/game_object.h"
#include "sshare/db/game_object_map.h"

namespace {

using persist_test::capture_logger;

// The bag's get_db hands out *g_db, so a bag may write only between SetUpTestSuite, which sets
// this, and TearDownTestSuite, which nulls it before the database object goes.
db_base* g_db = nullptr;

// The element stored in the collections under test. Its constructor registers the fields first and
// only then sets the id, since item_id is null until init_game_object has run. The id is set
// without a mark, so a new item counts as unchanged until a test changes it.
class test_item : public game_object {
 public:
  explicit test_item(int id = 0) {
    init_game_object();
    item_id->set(id, false);
  }
  void init_game_object() override {
    // The registration returns a base pointer and the cast is unchecked, so the type code and the
    // Tfield type must agree: e_field_int32 with int, e_field_double with double. A mismatched
    // pair would compile and then read the field through the wrong type.
    item_id = boost::static_pointer_cast<Tfield<int>>(regedit_tfield(e_field_int32, "item_id"));
    count = boost::static_pointer_cast<Tfield<int>>(regedit_tfield(e_field_int32, "count"));
    weight = boost::static_pointer_cast<Tfield<double>>(regedit_tfield(e_field_double, "weight"));
  }
  // Ids are stored signed but compared unsigned: an item_id of INT_MIN comes out as 2147483648 and
  // so sorts after the small ids.
  uint32_t get_id() override { return static_cast<uint32_t>(item_id->get()); }
  boost::shared_ptr<Tfield<int>> item_id, count;
  boost::shared_ptr<Tfield<double>> weight;
};

// Elements with id 13 cannot be made.
template <class Base>
class test_collection : public Base {
 public:
  // Names the field that identifies an element. It also ends up in the query for a single element,
  // as in "items.item_id".
  std::string get_id_name() override { return "item_id"; }
  boost::shared_ptr<game_object> create_game_object(int32_t id) override {
    // The null pointer lets a test see how a collection treats an element it cannot make: the
    // element is skipped and the rest still load.
    if (id == 13) return boost::shared_ptr<game_object>();
    return boost::make_shared<test_item>(id);
  }
};

// A collection that can write single elements into its owner's document. The names set here give
// the array "items" in "players", and set_key_value must still supply the player_id before a write
// goes out.
class test_bag : public test_collection<game_object_container> {
 public:
  test_bag() {
    set_array_name("items");
    set_collection("players");
    set_key_name("player_id");
  }
  db_base& get_db() override { return *g_db; }
};

// Keyed by id, so it holds one element per id. It has no owner document to write to, and storing
// one of its elements fails.
class test_map : public test_collection<game_object_map> {
 public:
  std::string get_array_name() override { return "items"; }
};

// Keeps the elements in their stored order, duplicates of an id included.
class test_array : public test_collection<game_object_array> {
 public:
  std::string get_array_name() override { return "items"; }
};

// Serves both as the sub-object of test_player and, on its own, as the smallest object with an
// int32 field.
class test_sub : public game_object {
 public:
  test_sub() { init_game_object(); }
  void init_game_object() override {
    level = boost::static_pointer_cast<Tfield<int>>(regedit_tfield(e_field_int32, "level"));
    rate = boost::static_pointer_cast<Tfield<double>>(regedit_tfield(e_field_double, "rate"));
  }
  boost::shared_ptr<Tfield<int>> level;
  boost::shared_ptr<Tfield<double>> rate;
};

// One field of every kind.
class test_player : public game_object {
 public:
  test_player() { init_game_object(); }
  void init_game_object() override {
    i8 = boost::static_pointer_cast<Tfield<signed char>>(regedit_tfield(e_field_int8, "i8"));
    i16 = boost::static_pointer_cast<Tfield<short>>(regedit_tfield(e_field_int16, "i16"));
    i32 = boost::static_pointer_cast<Tfield<int>>(regedit_tfield(e_field_int32, "i32"));
    i64 = boost::static_pointer_cast<Tfield<long long>>(regedit_tfield(e_field_int64, "i64"));
    flag = boost::static_pointer_cast<Tfield<bool>>(regedit_tfield(e_field_bool, "flag"));
    real = boost::static_pointer_cast<Tfield<double>>(regedit_tfield(e_field_double, "real"));
    // Shares its C++ type with i64 but not its stored form: the field counts whole seconds, while
    // the document holds a date in milliseconds.
    when = boost::static_pointer_cast<Tfield<long long>>(regedit_tfield(e_field_time, "when"));
    name = regedit_string("name");
    // The four registrations with a second argument tie a field to an object that the player also
    // holds itself. Tests fill list_obj, bag_obj and sub_obj directly, and the fields write what
    // those hold.
    list = regedit_array("list", list_obj);
    items = regedit_map("items", bag_obj);
    sub = regedit_obj("sub", sub_obj);
    oid = regedit_oid("oid");
    ints = regedit_intlist("ints");
    texts = regedit_strlist("texts");
  }
  // These default initialisers run before the constructor's body, so the three objects exist when
  // init_game_object passes them on. Created later, they would be null at registration, and
  // regedit_map refuses a null map.
  boost::shared_ptr<test_array> list_obj = boost::make_shared<test_array>();
  boost::shared_ptr<test_bag> bag_obj = boost::make_shared<test_bag>();
  boost::shared_ptr<test_sub> sub_obj = boost::make_shared<test_sub>();
  boost::shared_ptr<Tfield<signed char>> i8;
  boost::shared_ptr<Tfield<short>> i16;
  boost::shared_ptr<Tfield<int>> i32;
  boost::shared_ptr<Tfield<long long>> i64, when;
  boost::shared_ptr<Tfield<bool>> flag;
  boost::shared_ptr<Tfield<double>> real;
  boost::shared_ptr<field_string> name;
  boost::shared_ptr<field_array> list;
  boost::shared_ptr<field_map> items;
  boost::shared_ptr<field_obj> sub;
  boost::shared_ptr<field_oid> oid;
  boost::shared_ptr<field_intlist> ints;
  boost::shared_ptr<field_strlist> texts;
};

class GameObjectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    standin_ = std::make_unique<testsupport::MongoStandin>();
    db_ = std::make_unique<db_base>();
    db_->init(standin_->host_port(), "brineobj");
    g_db = db_.get();
  }
  static void TearDownTestSuite() {
    // Undone in the reverse order of the set-up: the global pointer first, then the connection,
    // then the server it talks to.
    g_db = nullptr;
    db_.reset();
    standin_.reset();
  }
  void SetUp() override {
    ASSERT_EQ(db_->clearTable("players"), "");
    standin_->clear_commands();
  }
  static bson_doc stored(int player_id) {
    // Leaves out _id, which differs from run to run, so that tests can compare the whole document
    // as text.
    const bson_doc no_id = bson_doc().add("_id", 0);
    return db_->findone("players", bson_doc().add("player_id", player_id), &no_id);
  }

  static std::unique_ptr<testsupport::MongoStandin> standin_;
  static std::unique_ptr<db_base> db_;
  capture_logger log_;
};
std::unique_ptr<testsupport::MongoStandin> GameObjectTest::standin_;
std::unique_ptr<db_base> GameObjectTest::db_;

// Takes one object of every field kind through insert, find and from_bson. The stored types are
// checked on the document in between, because a wrong type that reads back to the right value
// would otherwise pass.
TEST_F(GameObjectTest, EveryKindRoundTripsThroughTheDatabase) {
  test_player p;
  p.i8->set(-7);
  p.i16->set(-30000);
  p.i32->set(1073741822);
  p.i64->set(5);
  p.flag->set(true);
  p.real->set(2.5);
  p.when->set(1700000000);
  // The explicit length is needed: built from the literal alone, the string would end at the NUL
  // and hold just "ab".
  p.name->set(std::string("ab\0cd", 5));
  p.list_obj->add_obj(boost::make_shared<test_item>(4));
  auto item = boost::make_shared<test_item>(9);
  item->count->set(3);
  p.bag_obj->add_obj(item);
  p.sub_obj->level->set(12);
  p.oid->generate();
  p.ints->push_back(-1);
  p.ints->push_back(2);
  p.texts->push_back("x");
  p.texts->push_back("");
  // Passing true writes every field, changed or not. player_id is no field of test_player and is
  // added here so that stored(1) can find the document.
  ASSERT_EQ(db_->insert("players", p.to_bson(true).add("player_id", 1)), "");

  const bson_doc doc = stored(1);
  struct TypeCase {
    const char* field;
    bson_type_t type;
  };
  for (const TypeCase& c : std::vector<TypeCase>{{"i8", BSON_TYPE_INT32}, {"i16", BSON_TYPE_INT32},
                                                 {"i32", BSON_TYPE_INT32}, {"i64", BSON_TYPE_INT64},
                                                 {"flag", BSON_TYPE_BOOL}, {"real", BSON_TYPE_DOUBLE},
                                                 {"when", BSON_TYPE_DATE_TIME}, {"name", BSON_TYPE_UTF8},
                                                 {"list", BSON_TYPE_ARRAY}, {"items", BSON_TYPE_ARRAY},
                                                 {"sub", BSON_TYPE_DOCUMENT}, {"oid", BSON_TYPE_OID},
                                                 {"ints", BSON_TYPE_ARRAY}, {"texts", BSON_TYPE_ARRAY}}) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(doc.get(c.field));
    EXPECT_EQ(doc.get(c.field)->type(), c.type);
  }
  EXPECT_EQ(doc.get("when")->date_ms(), 1700000000000LL);
  EXPECT_EQ(doc.get("name")->utf8(), std::string("ab\0cd", 5)) << "the whole text is written";

  test_player q;
  ASSERT_TRUE(q.from_bson(doc));
  EXPECT_EQ(q.i8->get(), -7);
  EXPECT_EQ(q.i16->get(), -30000);
  EXPECT_EQ(q.i32->get(), 1073741822);
  EXPECT_EQ(q.i64->get(), 5);
  EXPECT_TRUE(q.flag->get());
  EXPECT_EQ(q.real->get(), 2.5);
  EXPECT_EQ(q.when->get(), 1700000000);
  EXPECT_EQ(q.name->get(), "ab") << "read back up to the NUL";
  EXPECT_EQ(q.list_obj->size(), 1u);
  ASSERT_TRUE(q.bag_obj->find_obj(9));
  EXPECT_EQ(boost::static_pointer_cast<test_item>(q.bag_obj->find_obj(9))->count->get(), 3);
  // Loading also sets each element's handler to its collection, which is what store_game_object
  // needs to reach the owner's document later.
  EXPECT_EQ(q.bag_obj->find_obj(9)->get_handler(), q.bag_obj.get());
  EXPECT_EQ(q.sub_obj->level->get(), 12);
  EXPECT_EQ(q.oid->get(), p.oid->get());
  EXPECT_EQ(q.ints->get_list(), (std::vector<int32_t>{-1, 2}));
  EXPECT_EQ(q.texts->get_list(), (std::vector<std::string>{"x", ""}));
  EXPECT_FALSE(q.is_changed());
  for (const auto& f : q.get_fields()) EXPECT_FALSE(f->is_changed()) << f->get_name();
}

// The stored width follows the value, not the field: up to 1073741822 (2^30 - 2) either side of
// zero goes out as int32, and one step further as int64. Both widths must read back to the same
// int, INT_MIN and INT_MAX included.
TEST_F(GameObjectTest, Int32FieldsChooseTheirWidthAtTheBoundaries) {
  struct Case {
    int value;
    bson_type_t written;
  };
  for (const Case& c : std::vector<Case>{{1073741822, BSON_TYPE_INT32}, {1073741823, BSON_TYPE_INT64},
                                         {-1073741822, BSON_TYPE_INT32}, {-1073741823, BSON_TYPE_INT64},
                                         {INT_MAX, BSON_TYPE_INT64}, {INT_MIN, BSON_TYPE_INT64}}) {
    SCOPED_TRACE(c.value);
    test_sub s;
    s.level->set(c.value);
    const bson_doc doc = s.to_bson(true);
    EXPECT_EQ(doc.get("level")->type(), c.written);
    test_sub back;
    ASSERT_TRUE(back.from_bson(doc));
    EXPECT_EQ(back.level->get(), c.value);
  }
}

TEST_F(GameObjectTest, StoredElementsAreReadByTheRulesOfTheirCode) {
  bson_doc ints;
  // One element for each way of reading a number: 1 stays 1, 2.7 is cut to 2, the text "x" becomes
  // 0 and the int64 4 becomes 4.
  ints.add("0", 1).add("1", 2.7).add("2", "x").add("3", 4LL);
  bson_doc gap_ints;
  // Key "1" is missing. The key gives the position in the list, so the result is {1, 0, 3} and not
  // {1, 3}.
  gap_ints.add("0", 1).add("2", 3);
  struct Case {
    const char* name;
    bson_doc doc;
    std::function<void(test_player&)> check;
  };
  // These elements differ in type from what the field writes, yet load without an error. Doubles
  // are cut toward zero, 5.9 to 5 and -3.9 to -3, and 1500 ms becomes 1 second. Text or null in an
  // int32 gives INT_MIN, while text in an int16 or int8 gives 0.
  const std::vector<Case> cases = {
      {"int64 from int32", bson_doc().add("i64", 5), [](test_player& p) { EXPECT_EQ(p.i64->get(), 5); }},
      {"int64 from a double", bson_doc().add("i64", 5.9), [](test_player& p) { EXPECT_EQ(p.i64->get(), 5); }},
      {"int64 exactly", bson_doc().add("i64", 1LL << 40), [](test_player& p) { EXPECT_EQ(p.i64->get(), 1LL << 40); }},
      {"int32 from text", bson_doc().add("i32", "7"), [](test_player& p) { EXPECT_EQ(p.i32->get(), INT_MIN); }},
      {"int32 from a double", bson_doc().add("i32", -3.9), [](test_player& p) { EXPECT_EQ(p.i32->get(), -3); }},
      {"int16 and int8 from text", bson_doc().add("i16", "7").add("i8", "7"),
       [](test_player& p) {
         EXPECT_EQ(p.i16->get(), 0);
         EXPECT_EQ(p.i8->get(), 0);
       }},
      {"bool from int32 1", bson_doc().add("flag", 1), [](test_player& p) { EXPECT_FALSE(p.flag->get()); }},
      {"time of 1500 ms", bson_doc().add("when", bson_date{1500}), [](test_player& p) { EXPECT_EQ(p.when->get(), 1); }},
      {"string from a number", bson_doc().add("name", 3), [](test_player& p) { EXPECT_EQ(p.name->get(), ""); }},
      {"int list of mixed elements", bson_doc().add_array("ints", ints),
       [](test_player& p) { EXPECT_EQ(p.ints->get_list(), (std::vector<int32_t>{1, 2, 0, 4})); }},
      {"int list with a gap", bson_doc().add_array("ints", gap_ints),
       [](test_player& p) { EXPECT_EQ(p.ints->get_list(), (std::vector<int32_t>{1, 0, 3})); }},
      {"null counts as present", bson_doc().add_null("i32"), [](test_player& p) { EXPECT_EQ(p.i32->get(), INT_MIN); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player for each case, so that no value of an earlier case can stand in for one that
    // was not read.
    test_player p;
    ASSERT_TRUE(p.from_bson(c.doc));
    c.check(p);
    EXPECT_FALSE(p.is_changed());
  }
}

TEST_F(GameObjectTest, WronglyTypedStoredElementFailsTheLoadWithoutChangingTheObject) {
  bson_doc bad_texts;
  bad_texts.add("0", "a").add("1", 2);
  bson_doc bad_item;
  // The item_id is fine and only the weight is wrong: 1 is stored as an int32, and a double field
  // does not accept that.
  bad_item.add("item_id", 4).add("weight", 1);
  struct Case {
    const char* name;
    bson_doc doc;
    std::string field;
  };
  // Every document begins with a valid i32 of 9, so a load that applied fields before checking
  // them all would leave a 9 behind. The last member is the path expected in the error line;
  // nested elements add their key or index, as in "items.0.weight".
  const std::vector<Case> cases = {
      {"double from int32", bson_doc().add("i32", 9).add("real", 1), "real"},
      {"time from int64", bson_doc().add("i32", 9).add("when", 5LL), "when"},
      {"time before 1970", bson_doc().add("i32", 9).add("when", bson_date{-1000}), "when"},
      {"object id from text", bson_doc().add("i32", 9).add("oid", "abc"), "oid"},
      {"sub-object from a number", bson_doc().add("i32", 9).add("sub", 1), "sub"},
      {"sub-object field of the wrong type", bson_doc().add("i32", 9).add("sub", bson_doc().add("level", 1).add("rate", 1)), "sub.rate"},
      {"int list from a number", bson_doc().add("i32", 9).add("ints", 1), "ints"},
      {"text list holding a number", bson_doc().add("i32", 9).add_array("texts", bad_texts), "texts"},
      {"collection that is not an array", bson_doc().add("i32", 9).add("items", 1), "items"},
      {"collection element of the wrong type", bson_doc().add("i32", 9).add_array("items", bson_doc().add("0", bad_item)),
       "items.0.weight"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_logger log;
    test_player p;
    // The object starts with a marked value and one element, and the refused load must keep both,
    // the mark included; otherwise the next save would lose a pending change.
    p.i32->set(1);
    p.bag_obj->add_obj(boost::make_shared<test_item>(2));
    EXPECT_FALSE(p.from_bson(c.doc));
    EXPECT_EQ(p.i32->get(), 1) << "nothing is read from a refused document";
    EXPECT_TRUE(p.i32->is_changed());
    EXPECT_TRUE(p.bag_obj->has_obj(2));
    {
      // The line carries the class's readable type name, so renaming test_player or moving it out
      // of the unnamed namespace changes the expected text. The id is 0, as test_player defines no
      // get_id of its own.
      EXPECT_TRUE(log.has("E game_object::from_bson wrong type of field " + c.field + " in (anonymous namespace)::test_player id:0"))
          << (log.lines().empty() ? "" : log.lines()[0]);
    }
  }
}

// Follows the two levels of marks, one on each field and one on the object, through set, add,
// to_bson and from_bson. A document of changes only is built from these marks, so a lost mark
// means a value that is not saved.
TEST_F(GameObjectTest, ChangeTrackingSelectsWhatAChangedOnlyDocumentHolds) {
  test_player p;
  EXPECT_TRUE(p.to_bson(false).empty());

  p.i32->set(4, false);
  EXPECT_FALSE(p.is_changed());
  EXPECT_TRUE(p.to_bson(false).empty()) << "set without mark is not written";

  p.i64->add(0);
  EXPECT_TRUE(p.i64->is_changed()) << "add of 0 marks";
  EXPECT_TRUE(p.is_changed());
  p.name->set("a");
  p.name->set("b", false);
  // Building the document also clears the marks of what it holds, as the two checks after it show.
  // A caller that drops the result has lost track of the change.
  EXPECT_EQ(p.to_bson(false).to_json(), R"({ "i64" : 0 })")
      << "a string set without mark clears its mark";
  EXPECT_FALSE(p.is_changed());
  EXPECT_FALSE(p.i64->is_changed());

  // A change inside an element marks only the element.
  auto item = boost::make_shared<test_item>(3);
  // The item's later change does not reach the bag's field or the player, so a changed-only
  // document of the player would not include it. Such a change is saved through the element's own
  // store_game_object.
  p.bag_obj->add_obj(item);
  item->count->add(1);
  EXPECT_TRUE(item->is_changed());
  EXPECT_FALSE(p.items->is_changed());
  EXPECT_FALSE(p.is_changed());

  // A missing element keeps its field's value and mark; the object's flag is cleared.
  p.i16->set(8);
  ASSERT_TRUE(p.from_bson(bson_doc().add("i8", 1)));
  EXPECT_EQ(p.i16->get(), 8);
  EXPECT_TRUE(p.i16->is_changed());
  EXPECT_FALSE(p.is_changed());

  // The codes 0 and 8 stand for no scalar field, so the registration returns null; so does one of
  // a null map. The refused ones leave no trace in the field list, which keeps its 14: seven
  // scalars and seven others.
  EXPECT_FALSE(p.regedit_tfield(0, "zero"));
  EXPECT_FALSE(p.regedit_tfield(8, "eight"));
  EXPECT_FALSE(p.regedit_map("m", boost::shared_ptr<game_object_map>()));
  EXPECT_EQ(p.get_fields().size(), 14u);
}

// erase and at take a position, not a value: erase(0) on {5, 6} removes the 5. A position out of
// range, such as -1 or one past the end, is refused by erase and read by at as 0 or an empty text.
TEST_F(GameObjectTest, ListOperations) {
  test_player p;
  p.ints->push_back(5);
  p.ints->push_back(6);
  EXPECT_FALSE(p.ints->erase(-1));
  EXPECT_EQ(p.ints->at(-1), 0);
  EXPECT_EQ(p.ints->at(2), 0);
  EXPECT_TRUE(p.ints->contains(6));
  EXPECT_TRUE(p.ints->erase(0));
  EXPECT_EQ(p.ints->get_list(), (std::vector<int32_t>{6}));
  EXPECT_EQ(p.texts->at(0), "");
  p.texts->push_back("k");
  EXPECT_TRUE(p.texts->contains("k"));
  EXPECT_FALSE(p.texts->contains("K"));
}

TEST_F(GameObjectTest, CollectionsLoadAndWriteInTheirOrder) {
  // Six entries, each with a purpose: two share the id 7, one has an id too large for int32, one
  // is plain, one cannot be made and the last has no id. The keys "0" to "5" are array positions.
  bson_doc entries;
  entries.add("0", bson_doc().add("item_id", 7).add("count", 1))
      .add("1", bson_doc().add("item_id", 7).add("count", 2))
      .add("2", bson_doc().add("item_id", static_cast<long long>(3000000000LL)))
      .add("3", bson_doc().add("item_id", 5))
      .add("4", bson_doc().add("item_id", 13))
      .add("5", bson_doc().add("count", 1));
  const bson_doc owner = bson_doc().add_array("items", entries);

  capture_logger log;
  test_map map;
  ASSERT_TRUE(map.from_bson(owner));
  std::vector<uint32_t> keys;
  for (const auto& [id, obj] : map.get_elements()) keys.push_back(id);
  // 3000000000 does not fit an int32 and reads as INT_MIN, which is 2147483648 unsigned and
  // therefore last; in signed order it would come first. The entry without an id adds no key of
  // its own.
  EXPECT_EQ(keys, (std::vector<uint32_t>{5, 7, 2147483648u})) << "first of a duplicate id wins; unsigned order";
  EXPECT_EQ(boost::static_pointer_cast<test_item>(map.find_obj(7))->count->get(), 1);
  EXPECT_TRUE(log.has("E items game_object_map::create_game_object objid:13"));

  test_array array;
  ASSERT_TRUE(array.from_bson(owner));
  // Of the six entries only the one with id 13 is left out, so the positions run from 0 to 4 and
  // at(5) gives null. The entry without an id is kept here.
  EXPECT_EQ(array.size(), 5u) << "duplicates kept; the element that cannot be made skipped";
  EXPECT_FALSE(array.at(5));
  // With two elements of id 7, the search returns the one stored first.
  EXPECT_EQ(array.find_obj(7), array.at(0));

  EXPECT_FALSE(map.from_bson(bson_doc().add("other", 1)));
  EXPECT_EQ(map.size(), 3u) << "a missing array keeps the collection";

  // The map already has an element 5, so the add is refused, and the refused item must not be left
  // pointing at a map that does not hold it.
  auto dup = boost::make_shared<test_item>(5);
  EXPECT_FALSE(map.add_obj(dup));
  EXPECT_EQ(dup->get_handler(), nullptr);
  EXPECT_FALSE(map.del_obj(99));
  EXPECT_FALSE(dup->store_game_object(true)) << "no handler";
  EXPECT_FALSE(map.find_obj(5)->store_game_object(true)) << "a plain map writes nothing";

  test_map empty;
  EXPECT_TRUE(empty.to_bson(true).empty());
  // to_bson returns the bare elements, while from_bson takes the owner's document and looks up
  // "items" in it. The two are therefore not direct inverses.
  const bson_doc written = map.to_bson(true);
  EXPECT_EQ(written.elements().size(), 3u);
  // The third element is the one with the id INT_MIN, which lies outside the range written as
  // int32.
  EXPECT_EQ(written.elements()[2].sub_doc().get("item_id")->type(), BSON_TYPE_INT64);
}

// Runs push, set and pull of single elements against the owner's document and compares the whole
// stored text after each step. Before a key value is set, every one of them returns false and
// sends no update.
TEST_F(GameObjectTest, ContainerWritesSingleElementsIntoTheOwnerDocument) {
  test_bag bag;
  auto a = boost::make_shared<test_item>(1);
  auto b = boost::make_shared<test_item>(2);
  EXPECT_FALSE(bag.push_object(a)) << "unbound";
  EXPECT_FALSE(bag.set_object(a));
  EXPECT_FALSE(bag.pull_object(a));
  EXPECT_FALSE(bag.pull_by_id(1));
  EXPECT_TRUE(standin_->commands("update").empty());

  bag.set_key_value(77);
  EXPECT_EQ(bag.get_owner_query().to_json(), R"({ "player_id" : 77 })");
  ASSERT_TRUE(bag.add_obj(a));
  ASSERT_TRUE(bag.add_obj(b));
  // No document of player 77 exists yet: the first push creates it, with player_id taken from the
  // owner query. An element can be passed as a raw or a shared pointer.
  EXPECT_TRUE(bag.push_object(a.get()));
  EXPECT_TRUE(bag.push_object(b));
  EXPECT_EQ(stored(77).to_json(),
            R"({ "player_id" : 77, "items" : [ { "item_id" : 1, "count" : 0, "weight" : 0.0 }, )"
            R"({ "item_id" : 2, "count" : 0, "weight" : 0.0 } ] })");

  b->count->set(5);
  // The item finds its bag through the handler that add_obj set. Although false is passed and only
  // count changed, the whole element is written.
  EXPECT_TRUE(b->store_game_object(false));
  EXPECT_FALSE(b->is_changed());
  EXPECT_FALSE(b->count->is_changed());
  EXPECT_EQ(stored(77).to_json(),
            R"({ "player_id" : 77, "items" : [ { "item_id" : 1, "count" : 0, "weight" : 0.0 }, )"
            R"({ "item_id" : 2, "count" : 5, "weight" : 0.0 } ] })");
  const std::vector<std::string> updates = standin_->commands("update");
  ASSERT_EQ(updates.size(), 3u);
  // The query names the element's id besides the player's, and "$" in the update stands for the
  // array element that this query matched. Without the id in the query there would be no position
  // to replace. This is the third update, after the two pushes.
  EXPECT_NE(updates[2].find(R"("q": {"player_id": 77, "items.item_id": 2}, "u": {"$set": {"items.$": {"item_id": 2, "count": 5, "weight": 0.0}}})"),
            std::string::npos)
      << updates[2];

  EXPECT_TRUE(bag.pull_object(a));
  EXPECT_TRUE(bag.has_obj(1)) << "the collection in memory is unchanged";
  EXPECT_EQ(stored(77).to_json(), R"({ "player_id" : 77, "items" : [ { "item_id" : 2, "count" : 5, "weight" : 0.0 } ] })");
  // Needs only the id, not the object. Pulling the last element leaves an empty array in the
  // document rather than removing "items".
  EXPECT_TRUE(bag.pull_by_id(2));
  EXPECT_EQ(stored(77).to_json(), R"({ "player_id" : 77, "items" : [  ] })");
}

// Marks may be cleared only once the server has taken the write. If a failed save cleared them,
// the second save_set would find nothing to write and the 11 would never be stored.
TEST_F(GameObjectTest, FailedSaveKeepsChangesMarked) {
  test_bag bag;
  bag.set_key_value(5);
  auto item = boost::make_shared<test_item>(1);
  ASSERT_TRUE(bag.add_obj(item));
  ASSERT_TRUE(bag.push_object(item));
  test_player p;
  p.i32->set(11);
  const bson_doc query = bson_doc().add("player_id", 5);

  standin_->stop();
  item->count->set(9);
  EXPECT_FALSE(item->store_game_object(false));
  EXPECT_TRUE(item->is_changed());
  EXPECT_TRUE(item->count->is_changed());
  EXPECT_FALSE(p.save_set(*db_, "players", query, false));
  EXPECT_TRUE(p.is_changed());
  EXPECT_TRUE(p.i32->is_changed());

  standin_->start();
  ASSERT_EQ(db_->insert("players", bson_doc().add("player_id", 5).add_array("items", bson_doc().add("0", item->peek_bson(true)))), "");
  // The same save again, with no new set call in between: only the mark kept from the failed try
  // can bring the 11 into the document.
  EXPECT_TRUE(p.save_set(*db_, "players", query, false));
  EXPECT_FALSE(p.is_changed());
  EXPECT_FALSE(p.i32->is_changed());
  EXPECT_EQ(stored(5).get("i32")->int32(), 11);
  EXPECT_TRUE(p.save_set(*db_, "players", query, false)) << "nothing left to write";
}

// Sets a scalar field of any width to a value of its index.
void set_field(field_base& field, int i) {
  // The field's code selects the cast. int64 and time share the default, since both are
  // Tfield<long long>. The indexes used stay below 90 and so fit a signed char.
  switch (field.get_type()) {
    case e_field_int8: static_cast<Tfield<signed char>&>(field).set(static_cast<signed char>(i)); break;
    case e_field_int16: static_cast<Tfield<short>&>(field).set(static_cast<short>(i)); break;
    case e_field_int32: static_cast<Tfield<int>&>(field).set(i); break;
    case e_field_bool: static_cast<Tfield<bool>&>(field).set(i % 2 == 1); break;
    case e_field_double: static_cast<Tfield<double>&>(field).set(i + 0.5); break;
    default: static_cast<Tfield<long long>&>(field).set(i); break;
  }
}

// Scalar fields share blocks of their object: many fields of every width, declared with and
// without a reservation (one too small, so that the next field opens another block), keep
// their own values, and a field still held works once its object is gone.
class many_scalars : public game_object {
 public:
  // Field number i has the kind kCodes[i % 7], which the test uses again to pick its checks. The
  // order matters: field 2 must stay an int32, because the test casts it to Tfield<int>.
  static constexpr int kCodes[] = {e_field_int8, e_field_int16, e_field_int32, e_field_int64,
                                   e_field_bool, e_field_double, e_field_time};
  many_scalars() { init_game_object(); }
  void init_game_object() override {
    for (int i = 0; i < 90; ++i) {
      if (i == 40) reserve_scalar_fields(10);  // fields 40 to 49 in one block, 50 on in others
      fields.push_back(regedit_tfield(kCodes[i % 7], "f" + std::to_string(i)));
    }
  }
  std::vector<boost::shared_ptr<field_base>> fields;
};

TEST(ScalarFieldBlocks, FieldsKeepTheirValuesAcrossBlocksAndOutliveTheirObject) {
  boost::shared_ptr<Tfield<int>> kept;
  {
    many_scalars object;
    ASSERT_EQ(object.fields.size(), 90u);
    // All fields are set before the first is checked, so two fields sharing storage would show up
    // as an overwritten value.
    for (int i = 0; i < 90; ++i) {
      ASSERT_TRUE(object.fields[static_cast<std::size_t>(i)]) << i;
      set_field(*object.fields[static_cast<std::size_t>(i)], i);
    }
    const bson_doc doc = object.to_bson(true);
    for (int i = 0; i < 90; ++i) {
      SCOPED_TRACE(i);
      const std::optional<bson_elem> e = doc.get("f" + std::to_string(i));
      ASSERT_TRUE(e);
      // The expected value is worked out from the index as set_field did: field 5 holds 5.5, field
      // 11 is true as 11 is odd, and field 6, a time of 6 seconds, is stored as 6000 ms.
      switch (many_scalars::kCodes[i % 7]) {
        case e_field_bool: EXPECT_EQ(e->boolean(), i % 2 == 1); break;
        case e_field_double: EXPECT_EQ(e->dbl(), i + 0.5); break;
        case e_field_time: EXPECT_EQ(e->date_ms(), int64_t{i} * 1000); break;
        case e_field_int64: EXPECT_EQ(e->number_as_int32(), i); break;
        default: EXPECT_EQ(e->number_as_int32(), i); break;
      }
    }
    kept = boost::static_pointer_cast<Tfield<int>>(object.fields[2]);
    // Drops the test's other pointers, so that after the closing brace, when the object is gone
    // too, kept is the only one left from this test.
    object.fields.clear();
  }
  // Value and name must both still be readable, and the field writable, so neither may depend on
  // the destroyed object.
  EXPECT_EQ(kept->get(), 2);
  EXPECT_EQ(kept->get_name(), "f2");
  kept->set(7);
  EXPECT_EQ(kept->get(), 7) << "its block lives while the field is held";
}

}  // namespace
