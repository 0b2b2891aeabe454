// What only the PostgreSQL registry has: a server that goes away and comes back, another session
// holding a lock, TLS and passwords as libpq takes them, and many stations meeting an empty
// database. The contract every backend keeps is in RegistryContractTest.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "registry/EsnRegistry.h"
#include "registry/PostgresRegistry.h"
#include "tests/support/PostgresServer.h"

namespace varnel {
namespace {

using test::PostgresServer;

const WriteOrigin kStation{"station-a", "alice", "COM1", ""};

constexpr EsnFields Esn(int field3) {
    return {130, 5, field3};
}

struct LocationCase {
    const char* uri;
    const char* shown;
};

TEST(PostgresLocation, ShowsTheUriWithoutItsPassword) {
    const LocationCase cases[] = {
        {"postgresql://line:s3cret@db.example:5433/esn", "postgresql://line@db.example:5433/esn"},
        {"postgres://line:p%40ss@db/esn?sslmode=verify-full",
         "postgres://line@db/esn?sslmode=verify-full"},
        {"postgresql://db/esn?password=s3cret&sslmode=require",
         "postgresql://db/esn?sslmode=require"},
        {"postgresql://db/esn?sslmode=require&password=s3cret",
         "postgresql://db/esn?sslmode=require"},
        {"postgresql://line@/esn?host=/run/pg", "postgresql://line@/esn?host=/run/pg"},
        {"postgresql://line:x@", "postgresql://line@"},
        {"postgresql://", "postgresql://"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PostgresLocationWithoutPassword(c.uri), c.shown) << c.uri;
    }
}

class PostgresRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        m_server = PostgresServer::Shared(reason);
        ASSERT_TRUE(m_server) << reason;
        m_database = m_server->CreateDatabase(reason);
        ASSERT_FALSE(m_database.empty()) << reason;
    }

    std::unique_ptr<IEsnRegistry> Open(const std::string& uri) {
        RegistryError error;
        auto registry = OpenPostgresRegistry(uri, error);
        EXPECT_TRUE(registry) << error.message;
        return registry;
    }

    std::string Query(const std::string& sql) {
        test::PostgresSession session(m_server->SocketUri(m_database));
        return session.Value(sql);
    }

    // Runs station(index) in count processes started together; each one's text output, in order.
    std::vector<std::string> RunStations(int count,
                                         const std::function<std::string(int)>& station) {
        int start[2];
        EXPECT_EQ(::pipe(start), 0);
        std::vector<std::pair<pid_t, int>> children;
        for (int p = 0; p < count; ++p) {
            int out[2];
            EXPECT_EQ(::pipe(out), 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(out[0]);
                ::close(start[1]);
                char go;
                // Every station waits until all are forked, so that they meet at the server.
                const bool started = ::read(start[0], &go, 1) == 0;
                const std::string text = started ? station(p) : "no start\n";
                const bool written =
                    ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
                ::_exit(written ? 0 : 3);
            }
            ::close(out[1]);
            children.emplace_back(pid, out[0]);
        }
        ::close(start[0]);
        ::close(start[1]);
        std::vector<std::string> outputs;
        for (const auto& [pid, fd] : children) {
            std::string text;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                text.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(fd);
            int status = 0;
            EXPECT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            outputs.push_back(text);
        }
        return outputs;
    }

    PostgresServer* m_server = nullptr;
    std::string m_database;
};

TEST_F(PostgresRegistry, StationsMeetingAnEmptyDatabaseMakeOneSchemaAndAllWork) {
    const std::string uri = m_server->SocketUri(m_database);
    const auto outputs = RunStations(8, [&](int p) {
        RegistryError error;
        auto registry = OpenPostgresRegistry(uri, error);
        if (!registry) {
            return "open: " + error.message;
        }
        const ReserveResult result = registry->Reserve(Esn(100 + p), kStation);
        return result.status == ReserveStatus::Reserved ? std::string("ok")
                                                        : "reserve: " + result.error.message;
    });
    for (const auto& output : outputs) {
        EXPECT_EQ(output, "ok");
    }
    EXPECT_EQ(Query("SELECT count(*) || '/' || max(version) FROM varnel_schema"), "1/1");
    EXPECT_EQ(Query("SELECT count(*) FROM varnel_esn WHERE state = 'sending'"), "8");
}

TEST_F(PostgresRegistry, StationsRacingForTooFewEsnsShareThemOutAndTheRestHearExhausted) {
    const std::string uri = m_server->SocketUri(m_database);
    auto registry = Open(uri);
    ASSERT_TRUE(registry);
    ASSERT_FALSE(registry->AddPool("line", Esn(1), Esn(190)));
    // Freed ESNs inside the pool come back first, before the untouched ones.
    ASSERT_EQ(registry->Reserve(Esn(3), kStation).status, ReserveStatus::Reserved);
    ASSERT_FALSE(registry->Settle(FormatEsn(Esn(3)), Settlement::Confirmed));
    registry.reset();

    const auto outputs = RunStations(8, [&](int p) {
        RegistryError error;
        auto station = OpenPostgresRegistry(uri, error);
        std::string text;
        for (int i = 0; station && i < 25; ++i) {
            const ReserveResult next =
                station->ReserveNext("line", {"station-" + std::to_string(p), "u", "COM1", ""});
            text += next.status == ReserveStatus::Reserved    ? next.entry.esn
                    : next.status == ReserveStatus::Exhausted ? std::string("exhausted")
                                                              : "failed: " + next.error.message;
            text += '\n';
        }
        return station ? text : "failed: " + error.message + "\n";
    });
    std::multiset<std::string> taken;
    int exhausted = 0;
    for (const auto& output : outputs) {
        std::size_t start = 0;
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = output.substr(start, end - start);
            ASSERT_EQ(line.rfind("failed", 0), std::string::npos) << line;
            if (line == "exhausted") {
                ++exhausted;
            } else {
                taken.insert(line);
            }
        }
    }
    EXPECT_EQ(taken.size(), 189u);
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), taken.size());
    EXPECT_EQ(taken.count(FormatEsn(Esn(3))), 0u);
    EXPECT_EQ(exhausted, 8 * 25 - 189);
    EXPECT_EQ(Query("SELECT count(*) FROM varnel_esn WHERE pool = 'line'"), "189");
}

TEST_F(PostgresRegistry, AServerThatWentAwayIsAClearErrorAndWorksAgainOnceItIsBack) {
    auto registry = Open(m_server->SocketUri(m_database));
    ASSERT_TRUE(registry);
    std::string error;
    ASSERT_TRUE(m_server->Stop(error)) << error;
    const ReserveResult lost = registry->Reserve(Esn(10), kStation);
    EXPECT_EQ(lost.status, ReserveStatus::Failed);
    EXPECT_NE(lost.error.message.find("cannot be reached"), std::string::npos)
        << lost.error.message;
    EXPECT_FALSE(lost.error.refused);
    RegistryError opened;
    EXPECT_FALSE(OpenPostgresRegistry(m_server->SocketUri(m_database), opened));
    EXPECT_NE(opened.message.find("cannot be reached"), std::string::npos) << opened.message;

    ASSERT_TRUE(m_server->Start(error)) << error;
    EXPECT_EQ(registry->Reserve(Esn(10), kStation).status, ReserveStatus::Reserved);
    // A restart between two calls goes unnoticed: the dropped session is opened again once.
    ASSERT_TRUE(m_server->Stop(error) && m_server->Start(error)) << error;
    EXPECT_FALSE(registry->Settle(FormatEsn(Esn(10)), Settlement::Confirmed));
    EXPECT_EQ(Query("SELECT state FROM varnel_esn WHERE esn = '130/05/000010'"), "confirmed");
}

TEST_F(PostgresRegistry, ALockHeldPastTheStatementTimeoutIsAClearErrorThatChangesNothing) {
    // The tables and the pool first, under the usual limit, so that only the waits meet the
    // short one however busy the machine is.
    auto setup = Open(m_server->SocketUri(m_database));
    ASSERT_TRUE(setup);
    ASSERT_FALSE(setup->AddPool("line", Esn(1), Esn(9)));
    auto registry = Open(m_server->SocketUri(m_database) + "&options=-c%20statement_timeout%3D500");
    ASSERT_TRUE(registry);
    test::PostgresSession holder(m_server->SocketUri(m_database));
    ASSERT_EQ(holder.Exec("BEGIN"), "");
    ASSERT_EQ(holder.Exec("LOCK TABLE varnel_esn IN ACCESS EXCLUSIVE MODE"), "");

    const ReserveResult typed = registry->Reserve(Esn(20), kStation);
    const ReserveResult next = registry->ReserveNext("line", kStation);
    for (const ReserveResult& result : {typed, next}) {
        EXPECT_EQ(result.status, ReserveStatus::Failed);
        EXPECT_NE(result.error.message.find("time limit"), std::string::npos)
            << result.error.message;
    }
    ASSERT_EQ(holder.Exec("ROLLBACK"), "");
    EXPECT_EQ(Query("SELECT count(*) FROM varnel_esn"), "0");
    EXPECT_EQ(registry->ReserveNext("line", kStation).entry.esn, FormatEsn(Esn(1)));
}

// Polls the server (every 20 ms, up to 20 s) until sql gives expected; the last answer.
std::string WaitFor(test::PostgresSession& session, const std::string& sql,
                    const std::string& expected) {
    std::string value;
    for (int i = 0; i < 1000 && (value = session.Value(sql)) != expected; ++i) {
        ::usleep(20000);
    }
    return value;
}

TEST_F(PostgresRegistry, AStationStoppedInsideATransactionLosesItAndCarriesOnWhenResumed) {
    auto setup = Open(m_server->SocketUri(m_database));
    ASSERT_TRUE(setup);
    ASSERT_FALSE(setup->AddPool("line", Esn(1), Esn(9)));
    test::PostgresSession holder(m_server->SocketUri(m_database));
    ASSERT_EQ(holder.Exec("BEGIN"), "");
    ASSERT_EQ(holder.Exec("LOCK TABLE varnel_esn IN ACCESS EXCLUSIVE MODE"), "");

    // The station's next free ESN waits on the lock inside its transaction; it is stopped
    // there (Ctrl+Z), and the lock goes, so that its session sits idle inside the transaction.
    const std::string uri = m_server->SocketUri(m_database) +
                            "&application_name=stopped-station"
                            "&options=-c%20idle_in_transaction_session_timeout%3D300";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t station = ::fork();
    ASSERT_GE(station, 0);
    if (station == 0) {
        ::close(out[0]);
        RegistryError error;
        auto registry = OpenPostgresRegistry(uri, error);
        const ReserveResult next =
            registry ? registry->ReserveNext("line", kStation) : ReserveResult{};
        const std::string text = next.status == ReserveStatus::Reserved
                                     ? next.entry.esn
                                     : "failed: " + error.message + next.error.message;
        const bool written =
            ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        registry.reset();
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    test::PostgresSession watcher(m_server->SocketUri(m_database));
    const std::string sessions =
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'stopped-station'";
    EXPECT_EQ(WaitFor(watcher, sessions + " AND wait_event_type = 'Lock'", "1"), "1");
    ::kill(station, SIGSTOP);
    ASSERT_EQ(holder.Exec("ROLLBACK"), "");
    // The server ends the stopped station's session, and with it whatever it held.
    EXPECT_EQ(WaitFor(watcher, sessions, "0"), "0");
    EXPECT_EQ(setup->Reserve(Esn(20), kStation).status, ReserveStatus::Reserved);

    ::kill(station, SIGCONT);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(station, &status, 0), station);
    // Its call ran again on a new session: the one reconnect, inside a transaction this time.
    EXPECT_EQ(text, FormatEsn(Esn(1)));
}

TEST_F(PostgresRegistry, TcpTakesThePasswordAndTheSslModeOfTheUriAndNeverShowsThePassword) {
    auto registry = Open(m_server->TcpUri(m_database));
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->Location().find(PostgresServer::Password()), std::string::npos);
    EXPECT_EQ(registry->Reserve(Esn(30), kStation).status, ReserveStatus::Reserved);

    struct Refused {
        std::string uri;
        const char* words;
    };
    const Refused refused[] = {
        {m_server->TcpUriWithPassword(m_database, "wrong-one"), "password authentication failed"},
        // The test server has no certificate: a URI that requires TLS must not fall back.
        {m_server->TcpUri(m_database) + "?sslmode=require", "SSL"},
        {"postgresql://varnel@127.0.0.1:1/esn?connect_timeout=2", "cannot be reached"},
        {"postgresql://varnel@/esn?sslmode=no-such-mode", "sslmode"},
        // libpq quotes a token it cannot decode; the password must not come out with it.
        {"postgresql://varnel:" + std::string(PostgresServer::Password()) + "%zz@127.0.0.1/esn",
         "percent"},
        {"postgresql://127.0.0.1/esn?password=" + std::string(PostgresServer::Password()) + "%zz",
         "percent"},
    };
    for (const auto& c : refused) {
        RegistryError error;
        EXPECT_FALSE(OpenPostgresRegistry(c.uri, error)) << c.uri;
        EXPECT_NE(error.message.find(c.words), std::string::npos) << error.message;
        EXPECT_EQ(error.message.find(PostgresServer::Password()), std::string::npos)
            << error.message;
    }
}

}  // namespace
}  // namespace varnel
