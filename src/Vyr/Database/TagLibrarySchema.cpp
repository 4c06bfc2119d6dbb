#include "Vyr/Database/TagLibrarySchema.h"

namespace vyr
{
// Kept byte for byte as stored: lines end in single line feeds and some carry trailing blanks, which the
// script reader trims.
const char* const kTagLibrarySchemaScript = R"sql(create table if not exists vyr_version
(
    id integer not null primary key autoincrement,
    version integer not null unique
);

insert or ignore into vyr_version (version) values(1);

create table if not exists vyr_volume
(
    id integer not null primary key autoincrement,
    name varchar(512) not null unique
);

create table if not exists vyr_volume_version
(
    volume_id integer not null unique references vyr_volume(id),
    byte_size integer default 0,
    update_time integer default 0
);

create table if not exists vyr_file
(
    id integer not null primary key autoincrement,
    name varchar(1024) not null, 
    filepath text not null unique,
    volume_id integer not null references vyr_volume(id)
);

create table if not exists vyr_tag_type
(
    id integer not null primary key autoincrement,
    name varchar(512) not null unique
);

create table if not exists vyr_tag
(
    id integer not null primary key autoincrement,
    name varchar(512) not null unique,
    tag_type_id integer not null references vyr_tag_type(id)
);

create table if not exists vyr_tag_hierarchy
(
    parent_id integer not null references vyr_tag(id),
    child_id integer not null references vyr_tag(id),
    unique(parent_id, child_id)
);

create table if not exists vyr_file_tag
(
    file_id integer not null references vyr_file(id),
    tag_id integer not null references vyr_tag(id),
    unique(file_id, tag_id)
);

create table if not exists vyr_file_rating
(
    file_id integer not null unique references vyr_file(id),
    rating integer default 0
);

create view if not exists vyr_search_string as
select 
    id as file_id, 
    filepath,
    coalesce((select group_concat(vyr_tag.name, ' ') from vyr_tag, vyr_file_tag where vyr_tag.id = vyr_file_tag.tag_id and vyr_file.id = vyr_file_tag.file_id),"") as tags 
from vyr_file;

create trigger if not exists volume_delete after delete on vyr_volume for each row
begin
    delete from vyr_volume_version where volume_id=old.id;
    delete from vyr_file where volume_id=old.id;
end;

create trigger if not exists file_delete after delete on vyr_file for each row
begin
    delete from vyr_file_tag where file_id=old.id;
    delete from vyr_file_rating where file_id=old.id;
end;

create trigger if not exists tag_delete after delete on vyr_tag for each row
begin
    delete from vyr_tag_hierarchy where child_id=old.id;
    delete from vyr_tag_type where id=old.tag_type_id and (select count(tag_type_id) from vyr_tag where tag_type_id = old.tag_type_id) = 0;
end;

)sql";
} // namespace vyr
