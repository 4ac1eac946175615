#include "privacy/SecretMasker.h"
#include "privacy/SecretRules.h"
#include "sources/Conversation.h"

#include <gtest/gtest.h>

#include <string>

using mimora::helper::privacy::maskSecrets;

namespace {

// Samples in each provider's real format, made of repeated filler so that none is a
// live key.
std::string rep(const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

struct Case {
    const char* name;
    std::string text;
    std::string masked; // the text after masking
    int count;
};

} // namespace

// Each kind in its real format is replaced by its marker, and only the secret goes: the
// words around it (a user name in a URL, the key of an assignment) stay.
TEST(SecretMasker, EveryKindIsReplacedByItsMarker) {
    const std::string openai = "sk-proj-" + rep("Ab3dE", 10);
    const std::string openaiLegacy = "sk-" + rep("a1B2c3", 8);
    const std::string anthropic = "sk-ant-api03-" + rep("x9Y_z", 19) + "AA";
    const std::string google = "AIzaSy" + rep("D4f", 11);
    const std::string github = "ghp_" + rep("R2d2C3po", 4) + "abcd";
    const std::string githubPat = "github_pat_11ABCDEFG0" + rep("q7_W", 18);
    const std::string gitlab = "glpat-" + rep("k3Lm", 5);
    const std::string slack = "xoxb-1234567890-0987654321-" + rep("aB1", 8);
    const std::string stripe = "sk_live_" + rep("51Hx", 6);
    const std::string awsId = "AKIAIOSFODNN7EXAMPLE";
    const std::string awsSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    const std::string hf = "hf_" + rep("AbCdEfGh12", 4);
    const std::string npm = "npm_" + rep("Zy9Xw8", 6);
    const std::string jwt = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0."
                            "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
    const std::string pem = "-----BEGIN RSA PRIVATE KEY-----\nMIIEpAIBAAKCAQEA" + rep("q83Kd+/", 20) +
                            "\n" + rep("Zm9vYmFy", 8) + "==\n-----END RSA PRIVATE KEY-----";
    const std::string openssh = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA" +
                                rep("QUJD", 16) + "\n-----END OPENSSH PRIVATE KEY-----";
    const std::string cutPem = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC" +
                               rep("dGVzdA", 10);

    const Case cases[] = {
        {"OpenAI project key", "my key is " + openai + " ok", "my key is [secret removed: OpenAI API key] ok", 1},
        {"OpenAI legacy key", openaiLegacy, "[secret removed: OpenAI API key]", 1},
        {"Anthropic key", "ANTHROPIC " + anthropic, "ANTHROPIC [secret removed: Anthropic API key]", 1},
        {"Google API key", "key=" + google, "key=[secret removed: Google API key]", 1},
        {"GitHub classic and fine-grained", github + "\n" + githubPat,
         "[secret removed: GitHub token]\n[secret removed: GitHub token]", 2},
        {"GitLab token", "(" + gitlab + ")", "([secret removed: GitLab token])", 1},
        {"Slack bot token", slack, "[secret removed: Slack token]", 1},
        {"Stripe secret key", stripe, "[secret removed: Stripe secret key]", 1},
        {"AWS key id with its secret",
         "[default]\naws_access_key_id = " + awsId + "\naws_secret_access_key = " + awsSecret + "\n",
         "[default]\naws_access_key_id = [secret removed: AWS access key ID]\n"
         "aws_secret_access_key = [secret removed: AWS secret access key]\n",
         2},
        {"AWS secret beside its key id, unnamed",
         "id " + awsId + "\nsecret " + awsSecret + " (rotated in commit 9fceb02d0ae598e95dc970b74767f19372d61af8)",
         "id [secret removed: AWS access key ID]\nsecret [secret removed: AWS secret access key] "
         "(rotated in commit 9fceb02d0ae598e95dc970b74767f19372d61af8)",
         2},
        {"a commit hash beside a key id stays", awsId + " at 9fceb02d0ae598e95dc970b74767f19372d61af8",
         "[secret removed: AWS access key ID] at 9fceb02d0ae598e95dc970b74767f19372d61af8", 1},
        {"Hugging Face token", hf, "[secret removed: Hugging Face token]", 1},
        {"npm token", "//registry.npmjs.org/:_authToken=" + npm,
         "//registry.npmjs.org/:_authToken=[secret removed: npm token]", 1},
        {"JSON web token", "Bearer " + jwt, "Bearer [secret removed: JSON web token]", 1},
        {"PEM block", "here:\n" + pem + "\nthanks", "here:\n[secret removed: private key]\nthanks", 1},
        {"OpenSSH block", openssh, "[secret removed: private key]", 1},
        {"block cut before its end", cutPem, "[secret removed: private key]", 1},
        {"PGP block with its headers",
         "-----BEGIN PGP PRIVATE KEY BLOCK-----\nVersion: GnuPG v2.2\n\nlQOYBF" + rep("x7Q+", 12) +
             "\n=Abcd\n-----END PGP PRIVATE KEY BLOCK-----\nok",
         "[secret removed: private key]\nok", 1},
        {"bearer token in a curl header", R"(curl -H "Authorization: Bearer 4f9a8c1e2b7d6f3a9c8e1d2b" x)",
         R"(curl -H "Authorization: Bearer [secret removed: access token]" x)", 1},
        {"token in a URL's query", "GET https://api.example.com/v1/items?access_token=a1b2c3d4e5f6&page=2",
         "GET https://api.example.com/v1/items?access_token=[secret removed: access token]&page=2", 1},
        {"password in URL", "DATABASE_URL postgres://app:S3cret!pw@db.internal:5432/prod",
         "DATABASE_URL postgres://app:[secret removed: password]@db.internal:5432/prod", 1},
        {"quoted assignment", R"(db_password = "hunter22")",
         R"(db_password = "[secret removed: password]")", 1},
        {"JSON key", R"({"api_key": "abcd1234efgh"})", R"({"api_key": "[secret removed: API key]"})", 1},
        {"env line", "export GITHUB_TOKEN=abc123def456\nCLIENT_SECRET=x9-y8-z7 make",
         "export GITHUB_TOKEN=[secret removed: access token]\nCLIENT_SECRET=[secret removed: secret] make", 2},
        {"YAML line", "db:\n  password: p4ss-w0rd!\n  user: app",
         "db:\n  password: [secret removed: password]\n  user: app", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        EXPECT_EQ(maskSecrets(text), c.count);
        EXPECT_EQ(text, c.masked);
    }
}

// Text that only looks a little like a secret stays as it was.
TEST(SecretMasker, NearMissesStayUnchanged) {
    const std::string dataUrl = "![chart](data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAf"
                                "FcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg" +
                                rep("AKIAsk+ghp/eyJ", 40) + "==)";
    const std::string texts[] = {
        "id 123e4567-e89b-12d3-a456-426614174000",
        "fixed in commit 9fceb02d0ae598e95dc970b74767f19372d61af8",
        "git show 9fceb02",
        dataUrl,
        "we used sk-learn and the sk- prefix; OpenAI keys start with sk- followed by letters",
        "task-" + rep("abcdefgh", 5),
        "password = getpass.getpass()\nconn = connect(password=self.password)\n"
        "token = tokens[i]\napi_key = os.environ[\"OPENAI_API_KEY\"]\n",
        "interface Login {\n  password: string;\n  token: string\n}\n",
        "PASSWORD=${DB_PASSWORD} ./run.sh\nmax_tokens=4096\npassword_hint=\"your pet\"",
        "\"secret\": \"the secret is out\"",
        "see https://example.com:8080/path and mailto:user@example.com",
        "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQ user@host (a public key)",
        "-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqh\n-----END PUBLIC KEY-----",
        "pk_live_" + rep("51Hx", 6) + " is the publishable key",
        "Tokens per second: 42; the secret: practice",
        "the Authorization: header carries a Bearer token",
        "def f(token=tok2)",
    };
    for (const std::string& original : texts) {
        SCOPED_TRACE(original.substr(0, 60));
        std::string text = original;
        EXPECT_EQ(maskSecrets(text), 0);
        EXPECT_EQ(text, original);
    }
}

// A conversation's messages each keep their own count.
TEST(SecretMasker, ConversationCountsPerMessage) {
    mimora::helper::sources::Conversation c;
    c.messages = {{"1", "user", "key " + ("ghp_" + rep("R2d2C3po", 5)) + " and " + "hf_" + rep("AbCdEfGh12", 4), {}},
                  {"2", "assistant", "Never paste keys.", {}}};
    EXPECT_EQ(maskSecrets(c), 2);
    EXPECT_EQ(c.messages[0].secretsRemoved, 2);
    EXPECT_EQ(c.messages[0].text,
              "key [secret removed: GitHub token] and [secret removed: Hugging Face token]");
    EXPECT_EQ(c.messages[1].secretsRemoved, 0);
}
