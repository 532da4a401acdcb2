// The same behaviours on a collection file and on a database server. The server cases need
// PANTRIO_TEST_POSTGRES (scripts/test starts a private server and sets it).
#include "store/CollectionAddress.h"
#include "store/Postgres.h"
#include "store/RecipeTable.h"
#include "store/RecordCursor.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <QUrlQuery>
#include <thread>

using namespace pantrio;

namespace {

const QString Server = qEnvironmentVariable("PANTRIO_TEST_POSTGRES");

RecipeValues recipe(const FieldValue& name, const FieldValue& notes = {})
{
    RecipeValues v;
    v[Field::RecipeName] = name;
    v[Field::Notes] = notes;
    return v;
}

// Every recipe as the collection holds it, in order.
QList<RecipeValues> contents(RecordCursor& c)
{
    QList<RecipeValues> out;
    c.read([&](RecipeRows& rows) {
        rows.forEach([&](std::int64_t, const RecipeValues& v) {
            out << v;
            return true;
        });
    });
    return out;
}

// Ends the database's other sessions that meet `condition`, as a server that stops does; how many.
std::int64_t endSessions(const QString& address, const QByteArray& condition = "true")
{
    const QByteArray sql = "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) FROM pg_stat_activity "
                           "WHERE datname = current_database() AND pid <> pg_backend_pid() AND " +
                           condition;
    return pg::Connection(address, 10).exec(sql.constData(), QStringLiteral("end")).int64(0, 0);
}

} // namespace

class TestCollectionEngines : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void addressesAreTold_data();
    void addressesAreTold();
    void editsSurviveReopening_data() { engines(); }
    void editsSurviveReopening();
    void saveChecksOthersChanges_data() { engines(); }
    void saveChecksOthersChanges();
    void fullWindowIsAlone_data() { engines(); }
    void fullWindowIsAlone();
    void failedBulkChangeLeavesNothing_data() { engines(); }
    void failedBulkChangeLeavesNothing();
    void findMatchesPlainScan_data() { engines(); }
    void findMatchesPlainScan();
    void listMatchesPlainScan_data() { engines(); }
    void listMatchesPlainScan();
    void lostConnectionKeepsTheEdit();
    void unansweredSaveIsNoConflict_data();
    void unansweredSaveIsNoConflict();
    void unansweredAddIsSavedOnce(); // and an import
    void listReadsAfterLostConnection();
    void unnumberedRowsAreFound_data();
    void unnumberedRowsAreFound();
    void serverRefusesWhatIsNoCollection_data();
    void serverRefusesWhatIsNoCollection();
    void faultsAreToldApart_data();
    void faultsAreToldApart();

private:
    void engines();
    // A new collection of the test's engine holding `rows`.
    QString make(const QList<RecipeValues>& rows);
    std::unique_ptr<RecordCursor> open(const QString& at, OpenMode mode = OpenMode::Exclusive)
    {
        return RecordCursor::open(at, {mode, 200});
    }
    // Held alone, with one recipe saved: "Soup".
    std::unique_ptr<RecordCursor> openWithSoup(const QString& at)
    {
        auto c = open(at);
        c->addNew();
        c->setField(Field::RecipeName, QStringLiteral("Soup"));
        c->update();
        return c;
    }

    std::unique_ptr<QTemporaryDir> dir_;
};

void TestCollectionEngines::engines()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("file") << false;
    QTest::newRow("server") << true;
}

void TestCollectionEngines::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    if (QTest::currentDataTag() && QByteArray(QTest::currentDataTag()) == "server" && Server.isEmpty())
        QSKIP("PANTRIO_TEST_POSTGRES is not set");
}

QString TestCollectionEngines::make(const QList<RecipeValues>& rows)
{
    QFETCH(bool, server);
    if (!server) {
        const QString path = dir_->filePath(QStringLiteral("recipes.db"));
        int next = 0;
        RecipeTable::createFile(path, [&](RecipeValues& row) {
            if (next == rows.size())
                return false;
            row = rows[next++];
            return true;
        });
        return path;
    }
    const QString address = test::newServerDatabase();
    auto c = open(address);
    c->transact([&](RecipeRows& out, std::int64_t firstFree) {
        for (const RecipeValues& v : rows)
            out.insert(firstFree++, v);
        return true;
    });
    return address;
}

void TestCollectionEngines::addressesAreTold_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("remembered");
    QTest::newRow("uri") << "postgresql://pantry/recipes?user=ann" << true
                         << "postgresql://pantry/recipes?user=ann";
    QTest::newRow("short uri") << "postgres://ann:secret@pantry/recipes" << true
                               << "postgres://ann@pantry/recipes";
    QTest::newRow("password in query") << "postgresql://pantry/recipes?password=x&user=ann" << true
                                       << "postgresql://pantry/recipes?user=ann";
    QTest::newRow("pairs") << "host=pantry dbname=recipes password=x" << true
                           << "dbname='recipes' host='pantry'";
    QTest::newRow("path") << "/home/ann/recipes.db" << false << "";
    QTest::newRow("file named like a pair") << "dbname=x.db" << true << "dbname='x.db'";
    QTest::newRow("unknown keyword") << "colour=red.db" << false << "";
    QTest::newRow("relative path") << "Savorix.mdb" << false << "";
}

void TestCollectionEngines::addressesAreTold()
{
    QFETCH(QString, location);
    QFETCH(bool, server);
    QFETCH(QString, remembered);
    QCOMPARE(isServerAddress(location), server);
    if (server)
        QCOMPARE(withoutPassword(location), remembered);
}

void TestCollectionEngines::editsSurviveReopening()
{
    const QString at = make({recipe(QStringLiteral("Soup")), recipe(QStringLiteral("Stew"))});
    QList<RecipeValues> expected;
    {
        auto c = open(at);
        c->setField(Field::Notes, QStringLiteral("Crème brûlée, 2 ½ cups\n'quoted' \"too\" \\ %_"));
        c->moveNext();
        c->deleteCurrent();
        c->addNew();
        c->setField(Field::RecipeName, QString()); // empty, which is not no value
        c->update();
        c->moveFirst();
        expected << c->values();
        c->moveLast();
        expected << c->values();
        QCOMPARE(c->recordCount(), 2);
    }
    auto c = open(at);
    QCOMPARE(contents(*c), expected);
    QCOMPARE(c->recordCount(), 2);
    c->moveLast();
    QVERIFY(c->field(Field::RecipeName).has_value());
    QVERIFY(!c->field(Field::Notes).has_value());
    const std::int64_t last = c->bookmark().id;
    c->addNew();
    c->setField(Field::RecipeName, QStringLiteral("Bread"));
    c->update();
    QVERIFY(c->lastModified().id > 3); // the deleted recipe's id stays unused
    QVERIFY(c->lastModified().id > last);
}

void TestCollectionEngines::saveChecksOthersChanges()
{
    const QString at = make({recipe(QStringLiteral("Soup")), recipe(QStringLiteral("Stew"))});
    auto mine = open(at, OpenMode::Shared);
    auto theirs = open(at, OpenMode::Shared);
    theirs->setField(Field::Notes, QStringLiteral("theirs"));
    theirs->update();
    mine->setField(Field::Notes, QStringLiteral("mine"));
    try {
        mine->update();
        QFAIL("another program's change was overwritten");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::ChangedByOther);
    }
    QCOMPARE(mine->field(Field::Notes), FieldValue(QStringLiteral("mine"))); // the edit is kept
    mine->reloadCurrent();                                                   // keep mine
    mine->update();
    theirs->reloadCurrent();
    QCOMPARE(theirs->field(Field::Notes), FieldValue(QStringLiteral("mine")));

    theirs->moveNext();
    theirs->deleteCurrent();
    mine->moveNext();
    mine->setField(Field::Notes, QStringLiteral("gone"));
    try {
        mine->update();
        QFAIL("a deleted recipe was saved");
    } catch (const StoreError& e) {
        QCOMPARE(e.kind(), StoreError::Kind::RecordDeleted);
    }
}

void TestCollectionEngines::fullWindowIsAlone()
{
    const QString at = make({recipe(QStringLiteral("Soup"))});
    {
        auto full = open(at);
        for (OpenMode mode : {OpenMode::Exclusive, OpenMode::Shared}) {
            try {
                open(at, mode);
                QFAIL("a second window opened a collection held alone");
            } catch (const StoreError& e) {
                QCOMPARE(e.kind(), StoreError::Kind::InUse);
                QVERIFY2(e.message().contains(QStringLiteral("in use by another program")),
                         qPrintable(e.message()));
            }
        }
    }
    auto shared = open(at, OpenMode::Shared);
    auto another = open(at, OpenMode::Shared);
    QCOMPARE(another->recordCount(), 1);
}

void TestCollectionEngines::failedBulkChangeLeavesNothing()
{
    const QList<RecipeValues> before = {recipe(QStringLiteral("Soup"))};
    auto c = open(make(before));
    QVERIFY(!c->transact([](RecipeRows& rows, std::int64_t firstFree) {
        rows.insert(firstFree, recipe(QStringLiteral("Cancelled")));
        return false;
    }));
    QVERIFY_THROWS_EXCEPTION(StoreError, c->transact([](RecipeRows& rows, std::int64_t firstFree) -> bool {
        rows.insert(firstFree, recipe(QStringLiteral("Broken")));
        rows.insert(firstFree, recipe(QStringLiteral("Same id")));
        return true;
    }));
    QCOMPARE(contents(*c), before);
    // A part taken back alone, as one refused file of an import.
    QVERIFY(c->transact([](RecipeRows& rows, std::int64_t firstFree) {
        rows.beginPart();
        rows.insert(firstFree, recipe(QStringLiteral("Refused")));
        rows.dropPart();
        rows.beginPart();
        rows.insert(firstFree + 1, recipe(QStringLiteral("Kept"), QStringLiteral("a\\b\tc\r\nd\\")));
        rows.keepPart();
        return rows.fetch(firstFree) == std::nullopt && rows.highestId() == firstFree + 1;
    }));
    QCOMPARE(contents(*c), QList<RecipeValues>({before[0], recipe(QStringLiteral("Kept"),
                                                                  QStringLiteral("a\\b\tc\r\nd\\"))}));
}

// Each way of finding against a plain scan of the same recipes with the same condition.
void TestCollectionEngines::findMatchesPlainScan()
{
    QRandomGenerator rng(77);
    const QStringList words = {"Crème", "BRÛLÉE", "soup", "Straße", "pie",  "%",    "_",
                               "a\\b",  "naïve",  "Œuf",  "x",      "tart", "ὁδός", "µg"};
    const auto pick = [&]() -> FieldValue {
        if (rng.bounded(8) == 0)
            return std::nullopt;
        QString s;
        for (int n = int(rng.bounded(4)); n > 0; --n)
            s += words[int(rng.bounded(words.size()))] + (rng.bounded(2) ? QStringLiteral(" ") : QString());
        return s;
    };
    QList<RecipeValues> rows;
    for (int i = 0; i < 200; ++i) {
        RecipeValues v;
        for (Field f : allFields)
            v[f] = pick();
        rows << v;
    }
    auto c = open(make(rows));
    const QStringList texts = {"creme brulee", "STRASSE", "ss",    "%",  "_", "a\\b", "e",  "oeuf",
                               "pie pie",      "naive",   "pie t", "zz", "ü", "ΔΌΣ",  "μg", "soup"};
    for (const QString& t : texts) {
        const SearchCondition conditions[] = {
            SearchCondition::anyContainsLoosely(allFields, t),
            SearchCondition::anyContains({Field::RecipeName, Field::FoodCategoryID}, t),
            SearchCondition::like(Field::Notes, QStringLiteral("*%1*").arg(t))};
        for (const SearchCondition& condition : conditions) {
            QList<int> expected, found;
            for (int i = 0; i < rows.size(); ++i)
                if (condition.matches(rows[i]))
                    expected << i;
            c->findFirst(condition);
            while (!c->noMatch()) {
                found << c->absolutePosition();
                c->findNext(condition);
            }
            QVERIFY2(found == expected, qPrintable(QStringLiteral("%1, condition %2: %3 found of %4")
                                                       .arg(t)
                                                       .arg(&condition - conditions)
                                                       .arg(found.size())
                                                       .arg(expected.size())));
        }
    }
}

// What the recipe list reads: every name, and its filter's matches against a plain scan.
void TestCollectionEngines::listMatchesPlainScan()
{
    QList<RecipeValues> rows;
    for (int i = 0; i < 5000; ++i) {
        RecipeValues v = recipe(QStringLiteral("Recipe %1 %2").arg(i).arg(i % 7 ? "Crème" : "Stew"),
                                i % 5 ? FieldValue() : FieldValue(QStringLiteral("Straße %1").arg(i % 3)));
        v[Field::FoodCategoryID] = i % 2 ? QStringLiteral("Soups") : QString();
        rows << v;
    }
    const QString at = make(rows);
    QFETCH(bool, server);
    if (server) { // the indexes a copy into an empty collection puts off are made, as a new one's
        const QString fresh = test::newServerDatabase();
        open(fresh).reset();
        const char* sql =
            "SELECT string_agg(indexdef, ';' ORDER BY indexdef) FROM pg_indexes WHERE schemaname = 'public'";
        QCOMPARE(pg::Connection(at, 10).exec(sql, QString()).text(0, 0),
                 pg::Connection(fresh, 10).exec(sql, QString()).text(0, 0));
    }
    open(at)->deleteCurrent(); // counted again at the next open
    rows.removeFirst();
    auto c = open(at);
    // Held alone, only the first recipes' ids are read at open (and refresh); the rest when first reached.
    c->refresh();
    QCOMPARE(c->recordCount(), rows.size());
    c->moveLast();
    QCOMPARE(c->field(Field::RecipeName), rows.last()[Field::RecipeName]);
    QCOMPARE(c->absolutePosition(), rows.size() - 1);
    RecipeListSource source = c->listSource();
    RecipeListRows read;
    QVERIFY(source.readAll(read, {}));
    QCOMPARE(int(read.size()), rows.size());
    for (int i : {0, 4096, int(rows.size()) - 1})
        QCOMPARE(QString::fromStdString(std::string(read.name(std::size_t(i)))), *rows[i][Field::RecipeName]);
    WordIndex words;
    for (const QString& text : {QStringLiteral("CREME"), QStringLiteral("strasse 2"), QStringLiteral("9"),
                                QStringLiteral("soups recipe"), QStringLiteral("stew")}) {
        const SearchCondition condition = SearchCondition::anyContainsLoosely(allFields, text);
        std::vector<std::int64_t> expected, found;
        for (int i = 0; i < rows.size(); ++i)
            if (condition.matches(rows[i]))
                expected.push_back(read.id(std::size_t(i)));
        RecipeListSource::Filter filter(source, words, text);
        while (filter.next(found, 1000, {})) {
        }
        QVERIFY2(found == expected, qPrintable(text));
    }
}

void TestCollectionEngines::lostConnectionKeepsTheEdit()
{
    const QString address = test::newServerDatabase();
    if (address.isEmpty())
        QSKIP("PANTRIO_TEST_POSTGRES is not set");
    auto c = openWithSoup(address);
    c->moveFirst();
    // As when the server stops: it ends the window's connection.
    endSessions(address);
    c->setField(Field::Notes, QStringLiteral("typed"));
    try {
        c->update();
        QFAIL("saved without a connection");
    } catch (const StoreError& e) {
        QVERIFY2(e.kind() == StoreError::Kind::ServerUnreachable, qPrintable(e.message()));
    }
    QVERIFY(c->isStaged(Field::Notes));
    const auto notesOnServer = [&] {
        return pg::Connection(address, 10)
            .exec(("SELECT " + RecipeTable::quotedColumn(Field::Notes) + " FROM pantrio_recipes").constData(),
                  QStringLiteral("read"))
            .text(0, 0);
    };
    {
        // Another full window took the collection meanwhile: this one writes nothing.
        auto other = open(address);
        try {
            c->update();
            QFAIL("saved into a collection another window holds");
        } catch (const StoreError& e) {
            QVERIFY2(e.kind() == StoreError::Kind::InUse, qPrintable(e.message()));
        }
        QVERIFY(c->isStaged(Field::Notes));
        QCOMPARE(notesOnServer(), std::nullopt);
    }
    c->update(); // connects again, takes the collection back and saves
    QVERIFY(!c->hasPendingChanges());
    QCOMPARE(notesOnServer(), std::optional<QString>(QStringLiteral("typed")));
    QVERIFY_THROWS_EXCEPTION(StoreError, open(address, OpenMode::Shared)); // held alone again
}

void TestCollectionEngines::unansweredSaveIsNoConflict_data()
{
    QTest::addColumn<QString>("onServer"); // what the notes hold when the window tries again
    QTest::addColumn<bool>("conflict");
    QTest::newRow("the save was written") << "typed" << false;
    QTest::newRow("another program wrote") << "theirs" << true;
}

// A save whose answer the lost connection took: its next try must tell whether it was written.
void TestCollectionEngines::unansweredSaveIsNoConflict()
{
    QFETCH(QString, onServer);
    QFETCH(bool, conflict);
    const QString address = test::newServerDatabase();
    if (address.isEmpty())
        QSKIP("PANTRIO_TEST_POSTGRES is not set");
    auto c = open(address, OpenMode::Shared);
    c->addNew();
    c->setField(Field::RecipeName, QStringLiteral("Soup"));
    c->update();
    c->moveFirst();
    endSessions(address);
    pg::Connection other(address, 10);
    c->setField(Field::Notes, QStringLiteral("typed"));
    QVERIFY_THROWS_EXCEPTION(StoreError, c->update());
    other.exec(("UPDATE pantrio_recipes SET row_version = row_version + 1, " +
                RecipeTable::quotedColumn(Field::Notes) + " = $1")
                   .constData(),
               {onServer.toUtf8()}, QStringLiteral("write"));
    try {
        c->update();
        QVERIFY(!conflict);
        QVERIFY(!c->hasPendingChanges());
    } catch (const StoreError& e) {
        QVERIFY2(conflict && e.kind() == StoreError::Kind::ChangedByOther, qPrintable(e.message()));
    }
}

// A new recipe's first save that the server committed and never answered: its next try must
// not add it again.
void TestCollectionEngines::unansweredAddIsSavedOnce()
{
    const QString address = test::newServerDatabase();
    if (address.isEmpty())
        QSKIP("PANTRIO_TEST_POSTGRES is not set");
    pg::Connection other(address, 10);
    if (other.exec("SHOW synchronous_standby_names", QStringLiteral("read")).text(0, 0) == QString())
        QSKIP("the server names no standby to wait for (scripts/lib/test-postgres.sh names one)");
    open(address).reset(); // made before its commits wait
    // The window's commits wait for the standby that never comes: ended there, the recipe is
    // written and the answer lost. Every such commit is ended, so that a second add fails too.
    auto c = open(address + (address.contains(QLatin1Char('?')) ? "&" : "?") +
                      QStringLiteral("options=-c%20synchronous_commit%3Don"),
                  OpenMode::Shared);
    std::jthread ender([&](const std::stop_token& stop) {
        for (; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            endSessions(address, "wait_event = 'SyncRep'");
    });
    c->addNew();
    c->setField(Field::RecipeName, QStringLiteral("Soup"));
    QVERIFY_THROWS_EXCEPTION(StoreError, c->update());
    c->update();
    QCOMPARE(c->recordCount(), 1);
    QCOMPARE(other.exec("SELECT count(*) FROM pantrio_recipes", QStringLiteral("read")).int64(0, 0),
             std::int64_t(1));
    // An import likewise: told written rather than failed, so not imported a second time.
    QVERIFY(c->transact([](RecipeRows& rows, std::int64_t firstFree) {
        rows.insert(firstFree, recipe(QStringLiteral("Stew")));
        return true;
    }));
    QCOMPARE(other.exec("SELECT count(*) FROM pantrio_recipes", QStringLiteral("read")).int64(0, 0),
             std::int64_t(2));
}

// The list's own connection, idle while the server restarted: its next read connects again.
void TestCollectionEngines::listReadsAfterLostConnection()
{
    const QString address = test::newServerDatabase();
    if (address.isEmpty())
        QSKIP("PANTRIO_TEST_POSTGRES is not set");
    auto c = openWithSoup(address);
    RecipeListSource source = c->listSource();
    RecipeListRows before, after;
    QVERIFY(source.readAll(before, {}));
    QCOMPARE(endSessions(address), std::int64_t(2)); // the window's and the list's
    QVERIFY(source.readAll(after, {}));
    QCOMPARE(after.size(), before.size());
}

void TestCollectionEngines::unnumberedRowsAreFound_data()
{
    QTest::addColumn<QList<QByteArray>>("setUp");
    QTest::newRow("written by another program")
        << QList<QByteArray>{"INSERT INTO pantrio_recipes (id, \"RecipeName\") VALUES (10, 'Crème Brûlée')",
                             "UPDATE pantrio_recipes SET \"Notes\" = 'Straße', pantrio_terms = '{1}'"};
    QTest::newRow("left by the first layout") << QList<QByteArray>{
        "CREATE TABLE pantrio_schema (version integer NOT NULL)", "INSERT INTO pantrio_schema VALUES (1)",
        "CREATE TABLE pantrio_recipes (id bigint PRIMARY KEY, row_version bigint NOT NULL DEFAULT 1, "
        "\"FoodCategoryID\" text, \"RecipeName\" text, \"Recipe Description\" text, \"TimeToPrepare\" text, "
        "\"Ingredients\" text, \"Instructions\" text, \"Notes\" text, pantrio_words text)",
        "INSERT INTO pantrio_recipes (id, \"RecipeName\", \"Notes\") VALUES (1, 'Soup', 'Straße'), "
        "(10, 'Crème Brûlée', NULL)"};
}

// Rows without word numbers are read by a search, and a full window numbers them.
void TestCollectionEngines::unnumberedRowsAreFound()
{
    if (Server.isEmpty())
        QSKIP("PANTRIO_TEST_POSTGRES is not set");
    QFETCH(QList<QByteArray>, setUp);
    const QString address = test::newServerDatabase();
    if (!setUp.front().startsWith("CREATE"))
        openWithSoup(address).reset();
    pg::Connection other(address, 10);
    for (const QByteArray& sql : setUp)
        other.exec(sql.constData(), QStringLiteral("set up"));
    const auto unnumbered = [&] {
        return other.exec("SELECT count(*) FROM pantrio_recipes WHERE pantrio_terms IS NULL", QString())
            .int64(0, 0);
    };
    const auto check = [&](OpenMode mode) {
        auto c = open(address, mode);
        for (const auto& [text, name] :
             {std::pair{"strasse", "Soup"}, std::pair{"creme brulee", "Crème Brûlée"}}) {
            c->findFirst(SearchCondition::anyContainsLoosely(allFields, QString::fromUtf8(text)));
            QVERIFY2(!c->noMatch(), text);
            QCOMPARE(c->field(Field::RecipeName), FieldValue(QString::fromUtf8(name)));
        }
    };
    check(OpenMode::Shared);
    QCOMPARE(unnumbered(), std::int64_t(2));
    check(OpenMode::Exclusive);
    QCOMPARE(unnumbered(), std::int64_t(0));
    check(OpenMode::Shared);
}

void TestCollectionEngines::serverRefusesWhatIsNoCollection_data()
{
    QTest::addColumn<QByteArray>("setUp");
    QTest::addColumn<QString>("address");
    QTest::addColumn<StoreError::Kind>("kind");
    // An empty address: a new database, set up so.
    QTest::newRow("other tables") << QByteArray("CREATE TABLE invoices (n int)") << QString()
                                  << StoreError::Kind::NotADatabase;
    QTest::newRow("newer layout") << QByteArray("UPDATE pantrio_schema SET version = 99") << QString()
                                  << StoreError::Kind::NotADatabase;
    QTest::newRow("missing database")
        << QByteArray()
        << QString(Server).replace(QStringLiteral("/pantrio_test"), QStringLiteral("/no_such_db"))
        << StoreError::Kind::DatabaseMissing;
    QTest::newRow("no server") << QByteArray()
                               << QStringLiteral("postgresql:///x?host=/nonexistent&connect_timeout=2")
                               << StoreError::Kind::ServerUnreachable;
    QTest::newRow("bad address") << QByteArray() << QStringLiteral("postgresql://pantry:notaport/x")
                                 << StoreError::Kind::BadCondition;
}

void TestCollectionEngines::serverRefusesWhatIsNoCollection()
{
    if (Server.isEmpty())
        QSKIP("PANTRIO_TEST_POSTGRES is not set");
    QFETCH(QByteArray, setUp);
    QFETCH(QString, address);
    QFETCH(StoreError::Kind, kind);
    if (address.isEmpty()) {
        address = test::newServerDatabase();
        if (setUp.startsWith("UPDATE"))
            open(address).reset(); // a collection, made on first use
        pg::Connection(address, 10).exec(setUp.constData(), QStringLiteral("set up"));
    }
    try {
        open(address);
        QFAIL("opened");
    } catch (const StoreError& e) {
        QVERIFY2(e.kind() == kind, qPrintable(e.message()));
    }
}

void TestCollectionEngines::faultsAreToldApart_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("options"); // added to the address's query
    QTest::addColumn<StoreError::Kind>("kind");
    QTest::addColumn<QString>("advice"); // what the message tells the user to do
    // The roles are the private test server's (scripts/lib/test-postgres.sh).
    QTest::newRow("wrong password") << "pantrio_password"
                                    << "password=Pepper-4711" << StoreError::Kind::AccessDenied
                                    << "~/.pgpass";
    QTest::newRow("no password") << "pantrio_password"
                                 << "" << StoreError::Kind::AccessDenied << "~/.pgpass";
    QTest::newRow("unknown user") << "nobody_here"
                                  << "" << StoreError::Kind::AccessDenied << "user name";
    QTest::newRow("extension refused") << "pantrio_guest"
                                       << "" << StoreError::Kind::ExtensionMissing << "owner may add it";
    QTest::newRow("missing database")
        << ""
        << "dbname=no_such_db" << StoreError::Kind::DatabaseMissing << "check the name";
    // Another program holds the collection while it is made: the open waits past its limit.
    QTest::newRow("statement timeout")
        << ""
        << "options=-c statement_timeout=300" << StoreError::Kind::Timeout << "try again";
    // A port that takes the connection and never answers.
    QTest::newRow("connect timeout") << ""
                                     << "connect_timeout=2" << StoreError::Kind::Timeout << "try again";
    QTest::newRow("server stopped") << ""
                                    << "host=/nonexistent" << StoreError::Kind::ServerUnreachable
                                    << "is it running";
}

void TestCollectionEngines::faultsAreToldApart()
{
    if (Server.isEmpty())
        QSKIP("PANTRIO_TEST_POSTGRES is not set");
    QFETCH(QString, user);
    QFETCH(QString, options);
    QFETCH(StoreError::Kind, kind);
    QFETCH(QString, advice);
    if (!user.startsWith(QLatin1String("nobody")) && !user.isEmpty() &&
        pg::Connection(Server, 10)
                .exec("SELECT 1 FROM pg_roles WHERE rolname = $1", {user.toUtf8()}, QStringLiteral("read"))
                .rows() == 0)
        QSKIP("the server has not the test roles");
    QUrl address(test::newServerDatabase());
    QUrlQuery query(address);
    if (!user.isEmpty()) {
        query.removeAllQueryItems(QStringLiteral("user"));
        query.addQueryItem(QStringLiteral("user"), user);
    }
    const QString key = options.section(QLatin1Char('='), 0, 0), value = options.section(QLatin1Char('='), 1);
    if (key == QLatin1String("dbname"))
        address.setPath(QLatin1Char('/') + value);
    else if (!key.isEmpty()) {
        query.removeAllQueryItems(key);
        query.addQueryItem(key, value);
    }
    // What makes the timeouts: a program holding the lock that making a collection takes, and
    // a socket that is listened on and never read.
    pg::Connection holder;
    if (key == QLatin1String("options")) {
        holder = pg::Connection(address.toString(), 10);
        holder.exec("BEGIN", QStringLiteral("hold"));
        holder.exec("SELECT pg_advisory_xact_lock(1, 0)", QStringLiteral("hold"));
    }
    QTcpServer silent; // the system takes the connection; nothing here ever answers it
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    if (key == QLatin1String("connect_timeout")) {
        query.removeAllQueryItems(QStringLiteral("host"));
        query.addQueryItem(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        query.removeAllQueryItems(QStringLiteral("port"));
        query.addQueryItem(QStringLiteral("port"), QString::number(silent.serverPort()));
    }
    address.setQuery(query);
    try {
        open(address.toString(QUrl::FullyEncoded));
        QFAIL("opened");
    } catch (const StoreError& e) {
        QVERIFY2(e.kind() == kind, qPrintable(e.message()));
        QVERIFY2(e.message().contains(advice), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("Pepper")), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestCollectionEngines)
#include "tst_collectionengines.moc"
