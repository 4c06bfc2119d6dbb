#include "Vyr/Database/FileDatabaseSchema.h"

namespace vyr
{
// Run by SplitSqlScript's rules: trimmed lines, "--" lines skipped, an empty line ends a statement.
const char* const kFileDatabaseSchemaScript = R"SQL(
-- a file --
create table if not exists vsb_file
(
    id integer not null primary key autoincrement,
    name varchar(1024) not null, 
    description text not null default '',
    rating integer default 0,
    filepath text not null unique,
    type varchar(1024) not null default '',
    volume varchar(1024) not null default ''
);

-- list of volumes
create table if not exists vsb_volume
(
    id integer not null primary key autoincrement,
    name varchar(512) not null unique,
    byteSize integer default 0
);

-- a TAG --
create table if not exists vsb_tag
(
    id integer not null primary key autoincrement,
    name varchar(512) not null unique
);

-- file / tag association table --
create table if not exists vsb_file_tag
(
    id integer not null primary key autoincrement,
    file_id integer not null references vsb_file(id),
    tag_id integer not null references vsb_tag(id),
    unique(file_id, tag_id)
);

create table if not exists vsb_version 
(
    id integer not null primary key autoincrement,
  version integer not null unique
);

insert or ignore into vsb_version (version) values(3);

-- the search result view --
create view if not exists vsb_searchview as
select 
    id, 
    name,
    type, 
    description,
    rating, 
    coalesce((select group_concat(vsb_tag.name, ', ') from vsb_tag, vsb_file_tag where vsb_tag.id = vsb_file_tag.tag_id and vsb_file.id = vsb_file_tag.file_id),"") as tags, 
    filepath,
    volume
from vsb_file;

create view if not exists vsb_search_string as
select 
    id as file_id, 
    name, 
    type,
    description,
    rating, 
    coalesce((select group_concat(vsb_tag.name, ', ') from vsb_tag, vsb_file_tag where vsb_tag.id = vsb_file_tag.tag_id and vsb_file.id = vsb_file_tag.file_id),"") as tags, 
    filepath,
    volume    
from vsb_file;

create view if not exists vsb_tag_count_view as
select
    id,
    name,
    (select count(vsb_file_tag.tag_id) from vsb_file_tag where vsb_file_tag.tag_id = vsb_tag.id) as tag_count
from vsb_tag where tag_count>0 order by tag_count desc;

-------------------- full text search reverse indexing table -------------------------------
create virtual table vsb_search using fts4(file_id, name, type, description, rating, tags, filepath, volume, tokenize=unicode61 "tokenchars=.");

-- file triggers
create trigger if not exists file_insert after insert on vsb_file for each row
begin
    insert into vsb_search (file_id, name, type, description, rating, tags, filepath, volume) select file_id, name, type, description, rating, tags, filepath, volume from vsb_search_string where vsb_search_string.file_id=new.id;
end;

create trigger if not exists file_update after update on vsb_file for each row
begin
    delete from vsb_search where file_id=new.id;
    insert into vsb_search (file_id, name, type, description, rating, tags, filepath, volume) select file_id, name, type, description, rating, tags, filepath, volume from vsb_search_string where vsb_search_string.file_id=new.id;
end;

create trigger if not exists file_delete after delete on vsb_file for each row
begin
    delete from vsb_search where file_id=old.id;
    delete from vsb_file_tag where file_id=old.id;
end;

-- file_tag triggers
create trigger if not exists file_tag_insert after insert on vsb_file_tag for each row
when exists (select file_id from vsb_search where vsb_search.file_id=new.file_id)
begin
    update vsb_search set tags = (select tags from vsb_search_string where vsb_search_string.file_id=new.file_id) where vsb_search.file_id=new.file_id;
end;

create trigger if not exists file_tag_delete after delete on vsb_file_tag for each row
when exists (select file_id from vsb_search where vsb_search.file_id=old.file_id)
begin
    update vsb_search set tags = (select tags from vsb_search_string where vsb_search_string.file_id=old.file_id) where vsb_search.file_id=old.file_id;
end;
)SQL";
} // namespace vyr
